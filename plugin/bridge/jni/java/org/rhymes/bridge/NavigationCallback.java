package org.rhymes.bridge;

// The engine's side of a web view: the library asks redirectURL before every navigation, on any
// thread, and gets its answer within the call (null: the app took the navigation over).
public final class NavigationCallback implements com.torva.vell.WebViewCallback {
  private final long request;

  public NavigationCallback(long request) {
    this.request = request;
  }

  @Override
  public String redirectURL(String url) {
    return nativeRedirect(request, url);
  }

  @Override
  public void closeBrowserView(int result) {
    nativeClose(request, result);
  }

  private static native String nativeRedirect(long request, String url);

  private static native void nativeClose(long request, int result);
}
