#pragma once
// Navigation of the rhyme menu, the rhyme scenes and the other shell screens: play, back and
// info buttons, the held Back key, and opening a rhyme.
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace rhymes {

class GameManager : public stage::Component {
 public:
  static void describe(stage::Describe<GameManager>& d);

  stage::Ref<stage::SceneObject> loadingtxt;     // shown while a switch is under way
  stage::Ref<stage::SceneObject> parentalgate;   // carries the ParentalGateScript
  stage::Ref<stage::SceneObject> moreAppsCanvas; // where the more-apps thumbnails go

  void start() override;
  void update() override;

  void onPlayButtonClicked();
  void onBackButtonClicked();
  void InfoButtonClicked();
  void OpenRhymes(std::string i);
  bool IsInternetOn() const;

 private:
  void showLoading();
  stage::Ref<stage::SceneObject> gm_;  // the persistent "BackgroundMusic" object
};

// Turns a tap on a rhyme thumbnail (a collider tagged button1..button5) into opening it.
class ThumbScript : public stage::Component {
 public:
  static void describe(stage::Describe<ThumbScript>& d);
  std::string tag;
  bool isRhymeSelected = false;
  void update() override;
};

// The home screen's Back key and exit panel.
class HomeScreenScript : public stage::Component {
 public:
  static void describe(stage::Describe<HomeScreenScript>& d);
  static inline bool exitapp = false;
  static inline bool backpressed = false;

  stage::Ref<stage::SceneObject> exitPanel;
  bool exited = false;

  void start() override;
  void update() override;
  void ExitYes();
  void ExitNo();
};

// A home screen variant in two states: the title state (the promotion corner and a play
// button) and the played state (the promotion banner and a back button). Back in the title
// state closes a showing house interstitial first, and only then opens the exit panel.
class NewBehaviourScript : public stage::Component {
 public:
  static void describe(stage::Describe<NewBehaviourScript>& d);
  static inline bool isplaybtnclicked = false;
  static inline bool exitapp = false;

  stage::Ref<stage::SceneObject> XmlCanvas;  // carries ButtonIconScript
  stage::Ref<stage::SceneObject> exitPanel, playbtn, backbtn;
  stage::Ref<stage::SceneObject> bannerAds;  // carries BannerAdsScript
  bool exited = false;

  void start() override;
  void update() override;
  void ExitYes();
  void ExitNo();
  void OnPlayButtonClicked();
  void OnBackButtonClicked();

 private:
  void closeInterstitial();
};

// A secondary screen's way home: the Back key or its back button.
class NewBehaviourScript2 : public stage::Component {
 public:
  static void describe(stage::Describe<NewBehaviourScript2>& d);
  void update() override;
  void OnBackButtonClicked();
};

// The credits screen: two panels, a rate-us link and the way home.
class InfoCreditScript : public stage::Component {
 public:
  static void describe(stage::Describe<InfoCreditScript>& d);
  stage::Ref<stage::SceneObject> infoPanel, creditsPanel;
  void CreditsButtonClicked();
  void CreditsBackButtonClicked();
  void InfoBackButtonClicked();
  void RateUsButtonClicked();
  // The store page the rate-us button opens on this platform (from the build settings).
  static std::string storePageAddress();
};

}  // namespace rhymes
