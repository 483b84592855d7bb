// One QCoreApplication for the tests of a program that needs an event loop but no widgets.
#pragma once

#include <QCoreApplication>

namespace replivo::testing {

// Created at the first call; inline, so that every test file of a program shares the one
// instance Qt allows.
inline QCoreApplication& CoreApplication() {
  static int argc = 1;
  static char name[] = "replivo_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  return application;
}

}  // namespace replivo::testing
