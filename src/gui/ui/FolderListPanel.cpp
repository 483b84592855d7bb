#include "ui/FolderListPanel.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <array>

#include "ui/Artwork.h"
#include "ui/FlatButton.h"
#include "ui/Fonts.h"

namespace replivo {
namespace {

// No folder name is this long; only a damaged list file holds such a line. Shown whole, a
// line of megabytes held up the window's start for half a minute.
constexpr std::size_t kLongestShownFolder = 512;  // bytes shown of a line

QString ShownFolderText(const std::string& folder) {
  if (folder.size() <= kLongestShownFolder) return QString::fromStdString(folder);
  // Cut where no UTF-8 character is split.
  std::size_t cut = kLongestShownFolder;
  while (cut > 0 && (static_cast<unsigned char>(folder[cut]) & 0xC0) == 0x80) --cut;
  return QString::fromStdString(folder.substr(0, cut)) + QChar(0x2026);
}

std::string FolderOf(const QListWidgetItem* item) {
  const QVariant bytes = item->data(Qt::UserRole);
  return bytes.isValid() ? bytes.toByteArray().toStdString() : item->text().toStdString();
}

}  // namespace

FolderListPanel::FolderListPanel(Prompter* prompter, QWidget* parent) : QWidget(parent), prompter_(prompter) {
  setGeometry(18, 84, 295, 340);
  BuildButtons();
  BuildList();
}

void FolderListPanel::BuildButtons() {
  auto button = [this](const QString& text, const QString& tooltip, ui::Glyph glyph) {
    QToolButton* made = ui::NewFlatButton(text, tooltip, {0, 0, 66, 40}, this);
    ui::SetGlyphAbove(made, ui::ButtonGlyph(glyph));
    made->setCursor(Qt::ArrowCursor);
    return made;
  };
  const std::array<QToolButton*, 4> buttons{
      button("Add folder", "Add a folder to the monitor list", ui::Glyph::AddFolder),
      button("Remove folder", "Remove selected folder(s) from the monitor list", ui::Glyph::RemoveFolder),
      button("Save", "Save the list to a file", ui::Glyph::SaveList),
      button("Open", "Open a list from file", ui::Glyph::OpenList)};
  buttons[0]->setFont(ui::FamilyFont("Arial", 8, true));
  connect(buttons[0], &QToolButton::clicked, this, &FolderListPanel::OnAdd);
  connect(buttons[1], &QToolButton::clicked, this, [this] { emit RemoveAsked(SelectedFolders()); });
  connect(buttons[2], &QToolButton::clicked, this, &FolderListPanel::OnSave);
  connect(buttons[3], &QToolButton::clicked, this, &FolderListPanel::OnOpen);

  // The buttons share the list's width, each with at least the room of its text.
  constexpr int kLeft = 1;
  constexpr int kRight = 294;
  int hinted = 0;
  for (QToolButton* made : buttons) hinted += made->sizeHint().width();
  const int spare = std::max(0, kRight - kLeft - hinted) / static_cast<int>(buttons.size());
  int left = kLeft;
  for (QToolButton* made : buttons) {
    const int width = made->sizeHint().width() + spare;
    made->setGeometry(left, 0, width, 40);
    left += width;
  }
}

void FolderListPanel::BuildList() {
  list_ = new QListWidget(this);
  list_->setAccessibleName("Monitor list");
  list_->setGeometry(0, 46, 293, 294);
  // In the controller's order, which is the queue's.
  list_->setSortingEnabled(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Reached with Tab like every control; Delete removes the selected folders.
  list_->setFocusPolicy(Qt::StrongFocus);
  list_->installEventFilter(this);
  // Every row is one line of the same height; saying so spares the view measuring each of
  // them, which a damaged folder list of hundreds of thousands of lines would make take minutes.
  list_->setUniformItemSizes(true);
  // Its own style sheet gives it the application's palette and font: its dark text on the
  // light picture, and the window's font, are said here.
  list_->setFont(ui::FamilyFont("Arial", 8));
  list_->setStyleSheet(
      "QListWidget { background: transparent; color: rgb(38, 49, 68);"
      "  selection-background-color: rgb(31, 86, 184); selection-color: white; }"
      "QListWidget::item { height: 14px; }");
  auto* background = new QLabel(this);
  background->setPixmap(ui::FolderListBackground(QSize(293, 294)));
  background->setGeometry(list_->geometry());
  background->stackUnder(list_);
}

// The controller keeps the list in the queue's order; the rows show it in that order.
void FolderListPanel::ShowFolders(const std::vector<std::string>& folders) {
  list_->clear();
  for (const std::string& folder : folders) {
    auto* item = new QListWidgetItem(ShownFolderText(folder));
    // The folder's name as its bytes: the text shown cannot hold a name that is no UTF-8,
    // and the folder would not be found under the text.
    item->setData(Qt::UserRole, QByteArray::fromStdString(folder));
    list_->addItem(item);
  }
}

bool FolderListPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_ || event->type() != QEvent::KeyPress) return false;
  if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Delete) return false;
  AskToRemoveSelected();
  return true;
}

// A key is pressed more lightly than the button: the list asks first.
void FolderListPanel::AskToRemoveSelected() {
  const std::vector<std::string> selected = SelectedFolders();
  if (selected.empty() || prompter_ == nullptr) return;
  if (prompter_->Confirm(window(), RemoveQuestion(selected))) emit RemoveAsked(selected);
}

QString FolderListPanel::RemoveQuestion(const std::vector<std::string>& folders) {
  if (folders.size() == 1)
    return "Remove \"" + ShownFolderText(folders.front()) + "\" from the monitor list? Its backup copies are kept.";
  return QString("Remove %1 folders from the monitor list? Their backup copies are kept.").arg(folders.size());
}

std::vector<std::string> FolderListPanel::SelectedFolders() const {
  std::vector<std::string> selected;
  for (int row = 0; row < list_->count(); ++row) {
    if (list_->item(row)->isSelected()) selected.push_back(FolderOf(list_->item(row)));
  }
  return selected;
}

void FolderListPanel::OnAdd() {
  const QString start = lastChosenFolder_.isEmpty() ? QDir::homePath() : lastChosenFolder_;
  const QString chosen =
      prompter_ != nullptr ? prompter_->ChooseFolder(window(), "Add a folder to back up", start) : QString();
  if (!chosen.isEmpty()) lastChosenFolder_ = chosen;
  emit AddChosen(chosen);
}

void FolderListPanel::OnSave() {
  if (prompter_ == nullptr) return;
  const QString chosen = prompter_->ChooseSaveFile(window(), "Save folder list", "txt");
  if (!chosen.isEmpty()) emit SaveChosen(chosen);
}

void FolderListPanel::OnOpen() {
  emit OpenChosen(prompter_ != nullptr ? prompter_->ChooseOpenFile(window()) : QString());
}

}  // namespace replivo
