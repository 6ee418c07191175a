#pragma once
// A column of square buttons along the right edge of a screen, each opening one of the maker's
// other apps in the store, topped by a label. The buttons share the height the more-apps
// thumbnail leaves free, read from the thumbnail catalogue cached in the persistent folder;
// without that catalogue nothing is built.
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/render/texture.h"

namespace stage {
class Canvas;
class RectTransform;
}  // namespace stage

namespace TorvaPlugin::MoreApps {

class ButtonWithLinkManager : public stage::Component {
 public:
  static void describe(stage::Describe<ButtonWithLinkManager>& d);

  int noOfLinks = 4;
  stage::Color panelColor{1, 1, 1, 0.5f};
  std::vector<stage::AssetRef<stage::Sprite>> buttonImg;  // one per button; the name picks its link
  stage::Ref<stage::SceneObject> adText;  // the label above the buttons (a copy is placed)

  std::string localMoreAppsPath, xmlPath, fileName, xmlPathPattern;
  float scalefactor = 0;  // the button's edge in screen pixels
  float posY = 0;         // the next element's vertical position (canvas units, down from the top)

  void start() override;

  // The store link a picture's name selects; empty for any other name.
  std::string StringCheck(const std::string& pictureName) const;
  // The picture name of a sprite: its file name without folder and extension.
  static std::string PictureName(const stage::Sprite& sprite);

 private:
  stage::Task DownloadXmlData();
  void CreateAdPanel(float screenHeight);
  void CreateButton(int i);

  stage::Canvas* canvas_ = nullptr;
  stage::Ref<stage::SceneObject> adPanel_;
  std::string links_[4];
};

}  // namespace TorvaPlugin::MoreApps
