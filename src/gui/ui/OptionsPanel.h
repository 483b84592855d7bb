#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QWidget>

#include "app/Controller.h"
#include "app/UserOptions.h"

namespace replivo {

// The ages the versions' box offers, and the days each keeps versions for.
struct VersionAgeChoice {
  const char* text;
  int days;
};
inline constexpr VersionAgeChoice kVersionAgeChoices[] = {
    {"for 1 month", 30}, {"for 3 months", 91}, {"for 1 year", 365}, {"for 2 years", 730}, {"for 5 years", 1826}};

// The options card: real-time cloning and its sensitivity, what a copy does, the start,
// the earlier versions with the way to them, and the way to the exclusions. It shows the options it is given and
// reports the user's changes; what they do is the controller's.
class OptionsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit OptionsPanel(QWidget* parent = nullptr);

  // Sets the controls to the options, reporting nothing: the program's own settings are
  // no edit of the user's.
  void ShowOptions(const EngineOptions& options, const WindowOptions& windowOptions);
  void ShowStartAtLogin(bool on);
  // The sensitivity means something only while real-time cloning is on.
  void ShowSensitivityChoice(bool shown);

 signals:
  // Every change of a box is the user's edit, whatever made it: the mouse, the Space key,
  // or an assistive tool (whose toggle action changes the box without a click).
  void OptionToggled(replivo::UserSettings::Option option, bool on);
  void StartAtLoginToggled(bool on);
  // A choice the user made in the box, not one the program set.
  void SensitivityChosen(int level);
  void VersionAgeChosen(int days);
  void SensitivityHelpAsked();
  void RestoreAsked();
  void ExclusionsAsked();

 private:
  QCheckBox* NewOptionBox(const QString& text, bool checked, UserSettings::Option option, const QRect& place);
  void BuildVersionsRow();
  // Widens the controls whose texts the window's font makes wider than their places.
  void FitToTexts();
  // An age that is none of the choices gets a choice of its own, so that it is kept as it is.
  void ShowVersionMaxAge(int days);

  QCheckBox* realTimeBox_;
  QComboBox* sensitivityBox_;
  QToolButton* sensitivityHelpButton_;
  QCheckBox* changedOnlyBox_;
  QCheckBox* resetMarkBox_;
  QCheckBox* autostartBox_;
  QCheckBox* startMinimizedBox_;
  QCheckBox* keepVersionsBox_;
  QComboBox* versionAgeBox_;
  QToolButton* restoreButton_;
  QToolButton* exclusionsButton_;
};

}  // namespace replivo
