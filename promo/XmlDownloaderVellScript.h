#pragma once
// The house-promotion catalogue: downloaded once per run from the content server (or, when that
// fails, read from the packaged copy), kept in memory, and asked for icon, banner and
// interstitial picks that never name this app. Listeners learn of progress through four
// notifications.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/notification.h"
#include "engine/core/task.h"
#include "engine/core/xml.h"
#include "engine/render/texture.h"

namespace rhymes {

using SpritePtr = std::shared_ptr<stage::Sprite>;
using TextList = std::optional<std::vector<std::string>>;
// Icon pick: picture, store address, text and colour (none without this app's element), background.
using IconCallback = std::function<void(SpritePtr _sprite, std::string _urlToClick, TextList contrainer,
                                        SpritePtr _bgImgSprite)>;
// Banner pick: picture, store address, text.
using BannerCallback = std::function<void(SpritePtr _sprite, std::string _urlToClick, std::string _displaytxt)>;

class XmlDownloaderVellScript : public stage::Component {
 public:
  static void describe(stage::Describe<XmlDownloaderVellScript>& d);

  // The three kinds of catalogue entry: "app" (the icon), "banner" and "IntstialApp".
  enum class EntryKind { Icon, Banner, Interstitial };

  // Designer fields. urlOf_XML may be a path relative to the build's content server.
  std::string Analytics_appname;
  std::string urlOf_XML;
  std::string theseAppUniqueName;
  // The packaged catalogue (relative to the assets folder) used when the download fails.
  std::string packagedCatalogue = "Promo/catalogue.xml";

  int totalNumbOfAppsAvaialbeInXML = 0;
  int totalNumbOfBgAppsAvailableInXML = 0;
  int currentInterstialAdNumb = -1;
  int totalNumbOfBannerAppsAvaialbeInXML = 0;
  std::shared_ptr<stage::xml::Document> maDocument;
  SpritePtr bgImgSprite;
  bool isBgImgPresent = true;
  bool isLoadingInterstialAd = false;
  std::vector<std::string> textAndRGB_container;
  std::string interstialClickableURL;
  std::string Clicked_Adtype;

  static inline XmlDownloaderVellScript* instance = nullptr;
  static inline bool interstitial_ipad = false;
  static inline stage::Notification<bool> finishedDownloadingXML;
  static inline stage::Notification<bool> finishedDownloadingImg;
  static inline stage::Notification<bool> finishedLoading;
  static inline stage::Notification<> checkslowconnection;

  void awake() override;
  void onDestroy() override;

  void LoadInterstialAd();
  void AdClickedOrCloseBtnClicked(bool _adClicked);
  void NavigateToInterstitialUrl();
  // Picks for the caller, who runs them as tasks on itself.
  stage::Task DownloadImgOfApp(IconCallback callback);
  stage::Task DownloadBanner(BannerCallback callback);

  bool interstialImgDownloaded() const { return interstialImgDownloaded_; }
  const SpritePtr& interstialImg() const { return interstialImg_; }
  const SpritePtr& interstialImg2() const { return interstialImg2_; }

  // Where the document came from: "server", "packaged" or "" (none yet).
  const std::string& catalogueSource() const { return source_; }
  // The catalogue address with the content server applied; empty when offline.
  std::string catalogueAddress() const;
  // An address from the catalogue, resolved against the catalogue's own folder when relative.
  std::string resolveAddress(const std::string& address) const;
  // Who on the platform gets the store address: child 1 on Android, child 2 elsewhere.
  static bool onAndroid();
  // Where a store address leaves the app: through the address opener's allow-list.
  static bool openStoreAddress(const std::string& address);
  // The build's default store address for this platform (promo.defaultStore.*).
  static std::string defaultStoreAddress();

 private:
  stage::Task DownloadXMLFromServer();
  stage::Task DownloadBgImg(std::string address);
  stage::Task DownloadInterstialAd();
  // What a pick reads from its entry: the entry's number, its picture (resolved), the
  // platform's store address and its text.
  struct Entry {
    int k = -1;
    std::string image, store, text;
  };
  // An entry "<prefix><k+1>" with at least `children` children, or an empty node (logged).
  stage::xml::Node entry(const std::string& prefix, int k, std::size_t children) const;
  int readCount(const char* tag) const;
  std::optional<int> pickEntry(const std::string& prefix, int count, std::size_t children, bool skipPrevious);
  // Picks an entry of the kind (never this app; an interstitial never the previous pick) and
  // reads it; for an interstitial the picture of this device's layout (interstitial_ipad).
  std::optional<Entry> readEntry(EntryKind kind);

  bool interstialImgDownloaded_ = false;
  SpritePtr interstialImg_, interstialImg2_;
  std::string baseAddress_, source_;
};

}  // namespace rhymes
