#pragma once
// An in-engine full-screen web panel: opened and closed by code, reporting its closing once per
// frame from the frame loop. CloseWebView only raises a flag, so it may be called from any thread.
#include <atomic>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "plugin/webview/WebViewManager.h"

namespace stage {
class Canvas;
class SceneObject;
}  // namespace stage

namespace TorvaPlugin::WebView {

class WebViewUI : public stage::Component {
 public:
  static void describe(stage::Describe<WebViewUI>& d);

  stage::Ref<stage::SceneObject> webPanel;  // the panel, made at creation
  stage::Ref<stage::Canvas> canvas;         // the canvas it hangs on
  std::atomic<bool> webViewClose{false};    // the close request, taken by the next frame
  WebViewClosed webViewClosed;

  void awake() override;
  void update() override;

  void OpenWebView();
  void CloseWebView();
  // The opaque cyan panel over the whole canvas of the object named "Canvas", inactive; false
  // with a log line when the scene has no such canvas.
  bool CreatePanel();
  // A black strip 50 pixels high along the panel's top with a close button at its top-left;
  // the panel is built without it.
  void CreateButtonStrip();
  void CreateCloseButton(stage::SceneObject& strip);
};

}  // namespace TorvaPlugin::WebView
