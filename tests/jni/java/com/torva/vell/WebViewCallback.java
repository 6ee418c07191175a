package com.torva.vell;

// Test stand-in for the native library's web-view callback interface.
public interface WebViewCallback {
  String redirectURL(String url);

  void closeBrowserView(int result);
}
