#include "plugin/moreapps/MoreAppsVideo.h"

#include <algorithm>

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/net/web_request.h"
#include "engine/platform/device.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/video/video_player.h"
#include "plugin/moreapps/MoreAppsContent.h"

namespace TorvaPlugin::MoreApps {

void MoreAppsVideo::describe(stage::Describe<MoreAppsVideo>& d) {
  d.field("vidTextureWidth", &MoreAppsVideo::vidTextureWidth)
      .field("vidTextureHeight", &MoreAppsVideo::vidTextureHeight)
      .op("OnPointerClick", &MoreAppsVideo::OnPointerClick)
      .state([](const MoreAppsVideo& v, nlohmann::json& j) {
        j["entries"] = v.urls.size();
        j["hidden"] = v.hidden_;
        if (const URL* u = v.current()) j["playing"] = u->AppName;
      });
}

stage::Text* MoreAppsVideo::GameText() const { return getComponentInChildren<stage::Text>(true); }
stage::RawImage* MoreAppsVideo::ImageObj() const { return getComponentInChildren<stage::RawImage>(true); }
stage::VideoPlayer* MoreAppsVideo::Screen() const { return getComponentInChildren<stage::VideoPlayer>(true); }

const URL* MoreAppsVideo::current() const {
  if (hidden_ || !xmlDoc || CurrentPlaying < 0 || CurrentPlaying >= static_cast<int>(urls.size())) return nullptr;
  return &urls[static_cast<std::size_t>(CurrentPlaying)];
}

void MoreAppsVideo::awake() {
  if (!vidTexture)
    vidTexture = std::make_shared<stage::Texture>(std::max(vidTextureWidth, 1), std::max(vidTextureHeight, 1),
                                                  "MoreAppsVideo");
  if (stage::RawImage* image = ImageObj()) image->color = stage::Color{0, 123 / 255.0f, 155 / 255.0f, 116 / 255.0f};
  if (stage::device().internetReachability == stage::NetworkReachability::NotReachable) {
    hideContents();
    return;
  }
  startTask(DownloadXML(), "DownloadXML");
}

void MoreAppsVideo::hideContents() {
  hidden_ = true;
  for (stage::SceneObject* child : object().children()) child->setActive(false);
}

stage::Task MoreAppsVideo::DownloadXML() {
  // The request's own limits (no connection within 10 s, a stalled transfer) bound the wait.
  const std::string base = ContentBase();
  auto request = stage::WebRequest::get(base + kListPath);
  co_await request->wait();
  if (!request->succeeded()) {
    stage::logWarning("More apps video: no video list (" + request->error() + ")");
  } else {
    std::string error;
    xmlDoc = stage::xml::Document::parse(request->data(), error);
    if (!xmlDoc) stage::logWarning("More apps video: the video list is not XML (" + error + ")");
  }
  GetContents();
  if (!xmlDoc || urls.empty()) co_return;
  CurrentPlaying = stage::random().range(0, static_cast<int>(urls.size()));
  const URL& u = urls[static_cast<std::size_t>(CurrentPlaying)];
  if (stage::Text* text = GameText()) text->text = u.AppName;
  if (stage::VideoPlayer* player = Screen()) {
    player->url = ResolveAddress(u.Video, base);
    player->prepare();
  }
}

void MoreAppsVideo::GetContents() {
  urls.clear();
  if (!xmlDoc) return;
  stage::xml::Node root = xmlDoc->root();
  if (!root || root.name() != "LOAD") return;
  for (std::size_t k = 0, n = root.childCount(); k < n; ++k) {
    stage::xml::Node link = root.child(k);
    if (!link.isElement() || link.name() != "Link") continue;
    urls.push_back({link.attribute("AppName").value_or(""), link.attribute("VideoLink").value_or(""),
                    link.attribute("AppLink").value_or("")});
  }
}

void MoreAppsVideo::update() {
  stage::VideoPlayer* player = Screen();
  if (!player || hidden_) return;
  if (player->failed()) {
    // A video that will not open or decode: the panel goes rather than stand empty.
    stage::logWarning("More apps video: hiding the panel, the video cannot play (" + player->error() + ")");
    hideContents();
    return;
  }
  if (!player->isPrepared()) return;
  if (stage::RawImage* image = ImageObj()) {
    image->color = stage::Color::white();
    image->texture = vidTexture;
  }
  player->targetTexture = vidTexture;
  player->play();
}

void MoreAppsVideo::OnPointerClick() {
  const URL* u = current();
  if (!u) return;
  OpenOutside(u->AppLink + kSuffix);
}

}  // namespace TorvaPlugin::MoreApps
