#pragma once
// The promotion icon button and its house interstitial. Only the flag that the home screen
// reads is here yet; the button itself comes with the promotion catalogue.
namespace rhymes {

class ButtonIconScript {
 public:
  // True while the full-screen house interstitial is up.
  static inline bool interstitialAdsShowing = false;
};

}  // namespace rhymes
