#include "plugin/webview/WebViewUI.h"

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace TorvaPlugin::WebView {

void WebViewUI::describe(stage::Describe<WebViewUI>& d) {
  d.op("OpenWebView", &WebViewUI::OpenWebView).op("CloseWebView", &WebViewUI::CloseWebView);
  d.state([](const WebViewUI& ui, nlohmann::json& j) {
    j["hasPanel"] = static_cast<bool>(ui.webPanel);
    j["open"] = ui.webPanel && ui.webPanel->activeSelf();
  });
}

void WebViewUI::awake() { CreatePanel(); }

bool WebViewUI::CreatePanel() {
  stage::SceneObject* holder = stage::find("Canvas");
  stage::Canvas* c = holder ? holder->getComponent<stage::Canvas>() : nullptr;
  if (!c) {
    stage::logError("WebViewUI on '" + object().path() + "': the scene has no canvas named \"Canvas\"; no web panel");
    return false;
  }
  canvas = c;
  stage::SceneObject* panel = stage::world().createObject("WebPanel", holder);
  auto* rect = panel->addComponent<stage::RectTransform>();
  rect->anchorMin = {0, 0};
  rect->anchorMax = {1, 1};
  rect->sizeDelta = {0, 0};
  rect->anchoredPosition = {0, 0};
  panel->addComponent<stage::Image>()->color = stage::Color(0, 1, 1, 1);
  panel->setActive(false);
  webPanel = panel;
  return true;
}

void WebViewUI::CreateButtonStrip() {
  if (!webPanel) return;
  stage::SceneObject* strip = stage::world().createObject("ButtonStrip", webPanel.get());
  auto* rect = strip->addComponent<stage::RectTransform>();
  rect->anchorMin = {0, 1};
  rect->anchorMax = {1, 1};
  rect->pivot = {0.5f, 1};
  rect->sizeDelta = {0, 50};
  rect->anchoredPosition = {0, 0};
  strip->addComponent<stage::Image>()->color = stage::Color::black();
  CreateCloseButton(*strip);
}

void WebViewUI::CreateCloseButton(stage::SceneObject& strip) {
  stage::SceneObject* close = stage::world().createObject("CloseButton", &strip);
  auto* rect = close->addComponent<stage::RectTransform>();
  rect->anchorMin = {0, 1};
  rect->anchorMax = {0, 1};
  rect->pivot = {0, 1};
  rect->sizeDelta = {50, 50};
  close->addComponent<stage::Image>()->color = stage::Color::white();
  close->addComponent<stage::Button>()->addListener([this] { webViewClose = true; });
}

void WebViewUI::OpenWebView() {
  if (webPanel) webPanel->setActive(true);
}

void WebViewUI::CloseWebView() { webViewClose = true; }

void WebViewUI::update() {
  if (!webViewClose.exchange(false)) return;
  if (webPanel) webPanel->setActive(false);
  if (!webViewClosed.empty()) webViewClosed.raise(true);
}

}  // namespace TorvaPlugin::WebView
