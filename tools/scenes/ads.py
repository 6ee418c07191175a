"""The house ads' layout on the plug-in root: its own canvas over every scene, with the bottom
banner and the full-screen interstitial, each marked "Ad". The house-ads service binds its
buttons from code; the pictures here are the packaged defaults."""
from kit import REFERENCE, SHELL, rect, stretch, text

ADS = "Sprites/Ads/"
PROMO = "Promo/"
# Over the scenes' canvases and their dialogs.
SORT_ORDER = 500


def badge(size, font, pos):
    """The "Ad" marker in a corner of its parent, inset by pos."""
    return {"name": "AdBadge", "components": [
        rect((0, 1), size, pos, (0, 1)), {"type": "Image", "sprite": ADS + "ad_badge.png", "raycastTarget": False}],
        "children": [{"name": "Word", "components": [stretch(), text("Ad", font, "#ffffff", raycastTarget=False)]}]}


def banner():
    """Bottom left, under the thumbnails and the promotion corner, clear of the promotion banner
    in the middle and of the more-apps thumbnail in the bottom-right corner."""
    return {"name": "Banner", "active": False, "components": [
        rect((0, 0), (500, 92), (24, 8), (0, 0)), {"type": "Image", "sprite": ADS + "ad_frame.png"}],
        "children": [
            {"name": "AdPicture", "components": [
                rect((0.5, 0.5), (452, 68)), {"type": "Image", "sprite": PROMO + "default_banner.png",
                                              "preserveAspect": True},
                {"type": "Button"}]},
            badge((64, 36), 24, (-14, 12))]}


def interstitial():
    card = {"name": "Card", "components": [rect((0.5, 0.5), (1440, 810))], "children": [
        {"name": "AdPicture", "components": [
            stretch(), {"type": "Image", "sprite": PROMO + "default_interstitial.png"}, {"type": "Button"}]},
        badge((120, 68), 44, (20, -20))]}
    close = {"name": "AdClose", "active": False, "components": [
        rect((1, 1), (150, 150), (-36, -36), (1, 1)), {"type": "Image", "sprite": SHELL + "close.png"},
        {"type": "Button"}]}
    # The dim backdrop catches every tap around the card.
    return {"name": "Interstitial", "active": False, "components": [
        stretch(), {"type": "Image", "color": [0.05, 0.1, 0.2, 0.82]}], "children": [card, close]}


def house_ads():
    return {"name": "HouseAds", "active": False, "components": [
        {"type": "Canvas", "sortOrder": SORT_ORDER},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": list(REFERENCE),
         "screenMatchMode": "Expand"}],
        "children": [banner(), interstitial()]}

