package com.torva.vell;

// Test stand-in for the native library's callback interface.
public interface AlertViewCallback {
  void onButtonTapped(String btn);
}
