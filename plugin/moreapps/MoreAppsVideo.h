#pragma once
// A small promotion panel: a video of one of the maker's other apps, chosen at random from the
// content server's video list, with the app's name; a tap opens the app's store page. Without
// network reachability the panel hides its contents.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/task.h"
#include "engine/core/xml.h"
#include "engine/render/texture.h"

namespace stage {
class RawImage;
class Text;
class VideoPlayer;
}  // namespace stage

namespace TorvaPlugin::MoreApps {

// One video of the list.
struct URL {
  std::string AppName;
  std::string Video;    // the video's address, handed to the player
  std::string AppLink;  // the store address
};

class MoreAppsVideo : public stage::Component {
 public:
  static void describe(stage::Describe<MoreAppsVideo>& d);
  static constexpr const char* kListPath = "/VideoMoreapps/xmlForVideos/LumblySmallvideo_Android.xml";
  static constexpr const char* kSuffix = "&referrer=utm_source%3Dlumbly%26utm_medium%3Dmoreapps%26utm_campaign%3Dsmallvideo";

  // The texture the player draws into and the picture surface shows; made at creation with
  // this size unless set from code.
  std::shared_ptr<stage::Texture> vidTexture;
  int vidTextureWidth = 384;
  int vidTextureHeight = 216;
  std::shared_ptr<stage::xml::Document> xmlDoc;
  int CurrentPlaying = 0;
  std::vector<URL> urls;  // the entries, in document order

  // The first text label, raw picture and video player among the descendants (inactive ones too).
  stage::Text* GameText() const;
  stage::RawImage* ImageObj() const;
  stage::VideoPlayer* Screen() const;

  void awake() override;
  void update() override;
  // The panel was tapped: the chosen entry's store page, with the campaign suffix.
  void OnPointerClick();
  // The chosen entry, or nullptr (no list, an empty list, or a video that cannot play).
  const URL* current() const;

 private:
  stage::Task DownloadXML();
  void GetContents();
  void hideContents();
  bool hidden_ = false;
};

}  // namespace TorvaPlugin::MoreApps
