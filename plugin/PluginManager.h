#pragma once
// The plug-in root: one per run, survives every scene change, owns the plug-in's services and
// hosts the tasks of plug-in code that is not a component. Its resources hold the dialog
// templates and the localisation table.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/notification.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"

namespace stage {
class Canvas;
}
class PlayerInfo;

namespace TorvaPlugin {

namespace Localization::CSV {
class LocalizationManager;
}
namespace UI::Parentalgate {
class ParentalGate;
}
namespace UI::RateUs {
class RateUsDialog;
}
namespace UI::Feedback {
class RateUs;
class Feedback;
}
namespace UI {
class UIManager;
}
namespace WebView {
class WebViewManager;
}
namespace MoreApps {
class MoreAppsThumb;
}
namespace Ads {
class AdManager;
}
class AssetManager;

// The plug-in's dialog templates and localisation table, on the root's scene object. The
// templates are its children and wait inactive; dialogs are copies of them.
class PluginResources : public stage::Component {
 public:
  static void describe(stage::Describe<PluginResources>& d);

  stage::AssetRef<stage::TextAsset> Localization;
  stage::Ref<UI::RateUs::RateUsDialog> RateUsDialog;  // the rate-us dialog
  stage::Ref<UI::Parentalgate::ParentalGate> ParentalGate;
  stage::Ref<UI::Feedback::Feedback> Feedback;  // the feedback form
  stage::Ref<UI::Feedback::RateUs> RateUsStar;  // the star-rating dialog with its feedback button

  void awake() override;

  // A child of the resources' object by name or "a/b" path, inactive ones included; nullptr if none.
  stage::SceneObject* GetSceneObject(const std::string& sceneObjectName) const;
  // The T on that child; nullptr when there is no such child or it has no T.
  template <class T>
  T* GetComponent(const std::string& sceneObjectName) const {
    stage::SceneObject* o = GetSceneObject(sceneObjectName);
    return o ? o->getComponent<T>() : nullptr;
  }
};

class PluginManager : public stage::Component {
 public:
  static void describe(stage::Describe<PluginManager>& d);
  PluginManager();
  ~PluginManager() override;

  static constexpr float version = 1.1f;
  // The live root, or null (a reference that reads null once its root is gone).
  static inline stage::Ref<PluginManager> Instance;
  static bool IsReady() { return Instance && !Instance->destroyed(); }
  // Set at every root's creation from the build's development flag.
  static inline bool IsDebugBuild = false;

  stage::Ref<PluginResources> Resources;
  // This launch's player information; the root records the launch when it is created.
  PlayerInfo* playerInfo = nullptr;

  // The services, created once by the root in this order and owned by it.
  Localization::CSV::LocalizationManager* localization() const { return localization_.get(); }
  UI::UIManager* ui() const { return ui_.get(); }
  WebView::WebViewManager* webView() const { return webView_.get(); }
  MoreApps::MoreAppsThumb* moreAppsThumb() const { return moreAppsThumb_.get(); }
  Ads::AdManager* adManager() const { return adManager_.get(); }

  // Raised with true, from the frame loop, after the more-apps web view has closed.
  stage::Notification<bool> webViewClosed;
  // Set when the more-apps web view closes (by its filter, on whichever thread that runs, or by
  // the user closing the desktop window); taken every frame.
  std::atomic<bool> moreAppsClose{false};

  void awake() override;
  void update() override;

  // A new content-bundle manager for the bundles under `uri`; the caller owns it.
  std::shared_ptr<AssetManager> GetAssetManager(const std::string& uri) const;
  // The first canvas among the loaded scenes' objects (one that survives loads, such as the
  // ads', only when the scenes have none), or nullptr.
  static stage::Canvas* FetchCanvas();
  // Runs action now, as the first step of a task on the root that then waits a frame and ends.
  void RunAsResumable(std::function<void()> action);
  // Operations for scripts (`call TorvaPlugin TorvaPlugin.PluginManager OP ARG`); each logs
  // the outcome. spec: "title|message|button|..." for ShowAlert, "service|privacy" for
  // ShowConsent, "address|status" for ShowConsentUpdate.
  void ShowAlert(std::string spec);
  void ShowParentalGate();
  void ShowConsent(std::string spec);
  void ShowConsentUpdate(std::string spec);
  void ComposeEmail(std::string body);
  // Opens the address in the web view; store links inside it close the view.
  void OpenWebPage(std::string address);
  // The in-engine dialogs; each logs the outcome its handler hears.
  void ShowRateUsDialog();
  void ShowRateUsWithFeedback();
  void ShowFeedbackDialog();

  // The plug-in's diagnostic hook: the message is dropped.
  static void Log(const std::string& logMessage);

 private:
  static stage::Task runThenWaitFrame(std::function<void()> action);
  std::unique_ptr<Localization::CSV::LocalizationManager> localization_;
  std::unique_ptr<UI::UIManager> ui_;
  std::unique_ptr<WebView::WebViewManager> webView_;
  std::unique_ptr<MoreApps::MoreAppsThumb> moreAppsThumb_;
  std::unique_ptr<Ads::AdManager> adManager_;
};

// Shared constants of the plug-in.
struct Constants {
  static constexpr float PPU = 100.0f;  // pixels per unit
};

}  // namespace TorvaPlugin
