#pragma once
// The more-apps service: a thumbnail catalogue of the maker's other apps kept in the persistent
// data folder and refreshed when the server's version text changes, one thumbnail at a time in
// a corner on a weighted rotation, the promotion page in the web view, and the store links the
// page leads to behind a parental question. A plain object owned by the plug-in root; its tasks
// run on the root.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/notification.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/core/task.h"
#include "engine/core/xml.h"
#include "engine/render/texture.h"

namespace stage {
class Button;
class Canvas;
class Image;
}  // namespace stage

namespace TorvaPlugin::MoreApps {

// One thumbnail entry.
struct XmlContent {
  int priority = 0;          // slots in the rotation schedule
  float scale = 0;           // edge length as a fraction of the screen height
  std::string align;         // "topleft", "topright", "bottomleft" or "bottomright"
  std::string buttonDownloadLink;  // the picture
  std::string buttonClickLink;     // the page shown in the web view
};

// One bottom-strip entry.
struct XmlContentBottom {
  std::string buttonDownloadLink;  // the icon
  std::string buttonClickLink;     // the store address with the campaign suffix
};

class MoreAppsThumb {
 public:
  // Creates the cache folder and starts the data task on the plug-in root.
  MoreAppsThumb();
  ~MoreAppsThumb();
  MoreAppsThumb(const MoreAppsThumb&) = delete;
  MoreAppsThumb& operator=(const MoreAppsThumb&) = delete;

  static constexpr const char* kServerVersionPath = "/versionInfo/Lumbly_Android.txt";
  static constexpr const char* kServerCataloguePath = "/xmlForThumbs/Lumbly_Android.xml";
  static constexpr const char* kCatalogueFolder = "/XmlForThumbs";
  static constexpr const char* kCatalogueFile = "moreApps.xml";
  static constexpr const char* kThumbsFolder = "/Thumbs";
  static constexpr const char* kBottomSuffix = "&referrer=utm_source%3D3Dlumbly%26utm_medium%3Dicon_style";
  static constexpr int kMaxPriority = 1000;  // a larger priority makes the catalogue unusable

  std::string localMoreAppsPath;
  std::string targetUrl;  // the store address waiting for the parental dialog
  std::shared_ptr<stage::xml::Document> xmlDoc;
  std::vector<XmlContent> xmlContents;
  std::vector<XmlContentBottom> xmlContentBottoms;
  int totalDisplay = 0;
  int buildIndex = 0;
  std::vector<int> priorities;  // the rotation schedule
  bool versionIncreased = false;
  bool readyToDisplay = false;
  bool canShow = false;
  bool xmlReady = false;
  stage::Ref<stage::SceneObject> moreAppButton;
  stage::Ref<stage::Button> moreAppButtonComp;
  stage::Ref<stage::Image> moreAppButtonImage;
  stage::Ref<stage::Canvas> canvas;
  std::shared_ptr<stage::Sprite> buttonThumbSprite;
  // Set when this service closed the web view (possibly from the web view's thread); the root
  // clears it each frame and raises its webViewClosed.
  std::atomic<bool> moreAppsClose{false};
  // Raised when the thumbnail is tapped.
  stage::Notification<> moreAppsButtonClickedHandler;

  // Shows the thumbnail on the canvas (none: the last one, else the first canvas found).
  void DisplayMoreAppsThumb(stage::Canvas* tempCanvas, int sceneBuildIndex);
  // Shows a strip of three store icons at the bottom of the first scene.
  void DisplayMoreAppsThumbBottom(stage::Canvas* tempCanvas);
  // The thumbnail was tapped.
  void OpenWebView();
  // Shows the page (the thumbnail's picture goes until it closes).
  void ShowPage();
  // The web view's address filter: the address to open, or none when this service took over.
  std::optional<std::string> RedirectURL(const std::string& url);
  // Subscribed to the root's webViewClosed.
  void WebViewClosed(bool status);

  // The entry the schedule points at, or none.
  const XmlContent* GetXmlContent();
  // Whether the folder holds a file named exactly fileToSearch; a missing folder is created.
  static bool IsFilePresent(const std::string& fileToSearch, const std::string& directory);
  // Where the catalogue of the last load came from: "cache", "server" or "" (none).
  const std::string& catalogueSource() const { return source_; }
  // The data task's handle (tests wait for it).
  stage::TaskHandle dataTask() const { return dataTask_; }

 private:
  stage::Task DownloadData();
  stage::Task IsVersionIncreased();
  stage::Task DownloadXmlData();
  stage::Task DownloadAndDisplayThumb();
  stage::Task DownloadSprite(std::string address);
  stage::Task DownloadAndDisplayThumbBottom();
  stage::Task DownloadSpriteBottom();
  stage::Task ShowParentalDialog(std::string url);
  void DisplayThumb();
  void useCanvas(stage::Canvas* tempCanvas);
  void close();
  // Reads the entries of a document into the lists and builds the schedule; false (nothing
  // changed) with why set when the document is unusable.
  bool readEntries(const stage::xml::Document& doc, std::string& why);
  void InitializePrioritiesArray();

  bool pageShown_ = false;     // the page is up, from a tap or after a wrong answer
  std::string base_;           // the content's base address for this run's catalogue
  std::string serverVersion_;  // the version text to store once its catalogue is in place
  std::string source_;
  stage::TaskHandle dataTask_;
  std::optional<stage::Notification<bool>::Id> closedSubscription_;
};

}  // namespace TorvaPlugin::MoreApps
