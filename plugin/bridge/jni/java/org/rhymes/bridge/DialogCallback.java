package org.rhymes.bridge;

// The engine's side of a native dialog: the library calls onButtonTapped, on any thread, and the
// answer goes to the request that made this callback.
public final class DialogCallback implements com.torva.vell.AlertViewCallback {
  private final long request;

  public DialogCallback(long request) {
    this.request = request;
  }

  @Override
  public void onButtonTapped(String btn) {
    nativeTapped(request, btn);
  }

  private static native void nativeTapped(long request, String btn);
}
