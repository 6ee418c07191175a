#include "plugin/moreapps/ButtonWithLinkManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/config.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/core/xml.h"
#include "engine/platform/device.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "plugin/moreapps/MoreAppsContent.h"
#include "plugin/moreapps/MoreAppsThumb.h"

namespace TorvaPlugin::MoreApps {

namespace fs = std::filesystem;

namespace {
const char* const kPictures[4] = {"Pellow", "Tamsk", "Ruvio", "Zenby"};
constexpr const char* kReferrer = "utm_source%3Dlumbly%26utm_medium%3Dmoreapps%26utm_campaign%3D";

std::string storeLink(const std::string& picture) {
  const auto& config = stage::buildConfig();
  const std::string host = config.getString("moreApps.links.host");
  const std::string id = config.getString("moreApps.links." + picture + ".id");
  if (host.empty() || id.empty()) return {};
  return "https://" + host + "/store/apps/details?id=" + id + "&referrer=" + kReferrer +
         config.getString("moreApps.links." + picture + ".campaign");
}
}  // namespace

void ButtonWithLinkManager::describe(stage::Describe<ButtonWithLinkManager>& d) {
  d.field("noOfLinks", &ButtonWithLinkManager::noOfLinks)
      .field("panelColor", &ButtonWithLinkManager::panelColor)
      .field("buttonImg", &ButtonWithLinkManager::buttonImg)
      .field("adText", &ButtonWithLinkManager::adText)
      .state([](const ButtonWithLinkManager& m, nlohmann::json& j) {
        j["scalefactor"] = m.scalefactor;
        j["built"] = static_cast<bool>(m.adPanel_);
      });
}

std::string ButtonWithLinkManager::PictureName(const stage::Sprite& sprite) {
  std::string name = sprite.name;
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return name;
}

std::string ButtonWithLinkManager::StringCheck(const std::string& pictureName) const {
  for (int i = 0; i < 4; ++i)
    if (pictureName == kPictures[i]) return links_[i];
  return {};
}

void ButtonWithLinkManager::start() {
  localMoreAppsPath = (stage::Paths::persistentDataPath() / "MoreApps").string();
  xmlPath = localMoreAppsPath + MoreAppsThumb::kCatalogueFolder;
  fileName = MoreAppsThumb::kCatalogueFile;
  xmlPathPattern = "LOAD/Img";
  canvas_ = getComponent<stage::Canvas>();
  startTask(DownloadXmlData(), "DownloadXmlData");
  for (int i = 0; i < 4; ++i) links_[i] = storeLink(kPictures[i]);
}

stage::Task ButtonWithLinkManager::DownloadXmlData() {
  xmlPath = localMoreAppsPath + MoreAppsThumb::kCatalogueFolder;
  fileName = MoreAppsThumb::kCatalogueFile;
  co_await stage::seconds(0.1);
  // Only a file named exactly so counts (IsFilePresent creates a missing folder).
  if (!MoreAppsThumb::IsFilePresent(fileName, xmlPath)) co_return;
  const fs::path file = fs::path(xmlPath) / fileName;
  std::error_code ec;
  if (fs::file_size(file, ec) > (4u << 20) || ec) co_return;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto doc = stage::xml::Document::parse(bytes, error);
  stage::xml::Node img;
  if (doc && doc->root().name() == "LOAD")
    for (std::size_t k = 0, n = doc->root().childCount(); k < n && !img; ++k)
      if (doc->root().child(k).name() == "Img") img = doc->root().child(k);
  const std::string s = img ? img.attribute("scale").value_or("") : "";
  float scale = 0;
  auto [p, e] = std::from_chars(s.data(), s.data() + s.size(), scale);
  if (!img || s.empty() || e != std::errc() || p != s.data() + s.size() || !std::isfinite(scale)) {
    stage::logWarning("ButtonWithLinkManager on '" + object().path() + "': the cached catalogue gives no scale; no buttons");
    co_return;
  }
  if (!canvas_ || noOfLinks <= 0) co_return;
  const float H = static_cast<float>(stage::device().screenHeight);
  // Sized from the screen's height, but never a larger share of its width than on a 16:9
  // screen: on squarer or upright screens they would reach over the page beside them.
  const float sizedBy = std::min(H, static_cast<float>(stage::device().screenWidth) * 9.0f / 16.0f);
  scalefactor = (sizedBy - scale * sizedBy) / static_cast<float>(noOfLinks);
  CreateAdPanel(H);
  posY = 0;
  for (int i = 0; i < noOfLinks; ++i) CreateButton(i);
  if (adText) {
    adText->setParent(adPanel_.get());
    adText->setActive(true);
    if (auto* rt = adText->getComponent<stage::RectTransform>()) {
      rt->anchorMin = rt->anchorMax = {1, 1};
      rt->pivot = {1.25f, 1};
      rt->anchoredPosition = {0, 0};
    }
  }
}

void ButtonWithLinkManager::CreateAdPanel(float screenHeight) {
  const float perUnit = canvas_->scaleFactor() > 0 ? canvas_->scaleFactor() : 1.0f;
  stage::SceneObject* panel = stage::world().createObject("AdPanel", gameObject());
  auto* rt = panel->addComponent<stage::RectTransform>();
  rt->anchorMin = rt->anchorMax = rt->pivot = {1, 1};
  rt->anchoredPosition = {0, 0};
  rt->sizeDelta = {scalefactor * 1.5f / perUnit, screenHeight / perUnit};
  auto* image = panel->addComponent<stage::Image>();
  image->color = panelColor;
  adPanel_ = panel;
}

void ButtonWithLinkManager::CreateButton(int i) {
  const float perUnit = canvas_->scaleFactor() > 0 ? canvas_->scaleFactor() : 1.0f;
  const float side = scalefactor / perUnit;
  stage::SceneObject* o = stage::world().createObject("MoreAppsButton_" + std::to_string(i), adPanel_.get());
  auto* rt = o->addComponent<stage::RectTransform>();
  rt->anchorMin = rt->anchorMax = {1, 1};
  rt->pivot = {1.25f, 1};
  rt->sizeDelta = {side, side};
  rt->anchoredPosition = {0, 0};
  auto* image = o->addComponent<stage::Image>();
  image->preserveAspect = true;
  std::string link;
  if (static_cast<std::size_t>(i) < buttonImg.size() && buttonImg[static_cast<std::size_t>(i)]) {
    const auto& sprite = buttonImg[static_cast<std::size_t>(i)];
    image->setSprite(sprite.asset);
    link = StringCheck(PictureName(*sprite.asset));
  }
  auto* button = o->addComponent<stage::Button>();
  button->addListener([link] { OpenOutside(link); });

  if (i == 0 && adText) {
    // The label sits above the first button: a copy of the designer's, sized to the buttons.
    stage::SceneObject* copy = stage::instantiate(*adText, adPanel_.get());
    adText = copy;
    if (auto* lrt = copy ? copy->getComponent<stage::RectTransform>() : nullptr) {
      posY = -1.2f * lrt->sizeDelta.y;
      lrt->sizeDelta = {side, lrt->sizeDelta.y};
    }
  }
  rt->anchoredPosition = {0, posY};
  posY -= 1.2f * side;
}

}  // namespace TorvaPlugin::MoreApps
