#include "ui/StorageFolderBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

#include "app/UserOptions.h"
#include "engine/StatusTexts.h"
#include "ui/Artwork.h"
#include "ui/Fonts.h"
#include "ui/RowLayout.h"

namespace replivo {
namespace {

QString NotFoundText() {
  return QString("Folder not found. <a href=\"create\">%1</a>").arg(StorageFolderBox::kCreateStorageFolder);
}

}  // namespace

StorageFolderBox::StorageFolderBox(Prompter* prompter, NoteRule noteRule, QWidget* parent)
    : QWidget(parent), prompter_(prompter), noteRule_(std::move(noteRule)) {
  // The row and, under it, the room its note may take up to the window's edge.
  setGeometry(331, 193, 426, 41);
  BuildControls();
  FitToTexts();
  connect(edit_, &QLineEdit::textChanged, this, &StorageFolderBox::OnTextChanged);
  connect(edit_, &QLineEdit::editingFinished, this, &StorageFolderBox::Finish);
  connect(browseButton_, &QToolButton::clicked, this, &StorageFolderBox::OnBrowse);
  connect(openButton_, &QToolButton::clicked, this, [this] {
    // Asking to open the folder typed is the end of typing it.
    Finish();
    emit OpenAsked();
  });
  connect(note_, &QLabel::linkActivated, this, &StorageFolderBox::CreateAsked);
}

void StorageFolderBox::BuildControls() {
  caption_ = new QLabel("Backup storage directory:", this);
  caption_->setGeometry(6, 3, 142, 14);
  caption_->setFont(ui::FamilyFont("Arial", 8, true));
  // The prompt is no text of the box: typing never appends to it.
  edit_ = new QLineEdit(this);
  edit_->setPlaceholderText(kStorageFolderPrompt);
  edit_->setAccessibleName("Backup storage directory");
  edit_->setGeometry(188, 0, 175, 22);
  caption_->setBuddy(edit_);
  browseButton_ = new QToolButton(this);
  browseButton_->setText("...");
  browseButton_->setToolTip("Choose storage directory");
  browseButton_->setAccessibleName("Choose storage directory");
  browseButton_->setGeometry(364, 0, 26, 22);
  note_ = new QLabel(NotFoundText(), this);
  note_->setGeometry(188, 23, 226, 18);
  note_->setObjectName("StorageFolderNote");
  // A message of the desktop's, in its own font, apart from the window's designed texts.
  note_->setFont(QApplication::font());
  note_->setTextFormat(Qt::RichText);
  note_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  note_->setStyleSheet("QLabel#StorageFolderNote { background: rgb(255, 247, 230); color: rgb(122, 68, 0);"
                       "  border: 1px solid rgb(236, 190, 110); border-radius: 4px; padding: 0px 6px; }");
  note_->hide();
  openButton_ = new QToolButton(this);
  openButton_->setIcon(ui::ButtonGlyph(ui::Glyph::OpenStorage));
  openButton_->setToolTip("Open storage directory");
  openButton_->setAccessibleName("Open storage directory");
  openButton_->setGeometry(391, 0, 23, 22);
}

// The box takes what the caption leaves of the row.
void StorageFolderBox::FitToTexts() {
  const int captionWidth = ui::HintedWidth(caption_, 142);
  caption_->resize(captionWidth, caption_->height());
  const int boxLeft = std::max(edit_->x(), caption_->x() + captionWidth + 6);
  edit_->setGeometry(boxLeft, edit_->y(), browseButton_->x() - 1 - boxLeft, edit_->height());
  note_->setGeometry(edit_->x(), note_->y(), ui::HintedWidth(note_, 0), note_->height());
}

void StorageFolderBox::ShowFolder(const std::string& folder) {
  folder_ = folder;
  folderText_ = QString::fromStdString(folder);
  showingFolder_ = true;
  edit_->setText(folderText_);
  showingFolder_ = false;
  UpdateNote();
}

void StorageFolderBox::OnTextChanged() {
  if (showingFolder_) return;
  // Typed or pasted, and not finished. The note speaks of the finished text only.
  if (edit_->isModified()) {
    note_->hide();
    return;
  }
  // Set by the program (the browse dialog): finished.
  Finish();
}

void StorageFolderBox::Finish() {
  edit_->setModified(false);
  const QString text = edit_->text();
  // The text shown for the folder in effect keeps its bytes, which the text may not hold.
  if (text == folderText_) {
    UpdateNote();
    return;
  }
  emit FolderFinished(text);
}

void StorageFolderBox::OnBrowse() {
  const QString current = edit_->text();
  const QString start = QFileInfo(current).isDir() ? current : QDir::homePath();
  const QString chosen =
      prompter_ != nullptr ? prompter_->ChooseFolder(window(), "Choose the backup storage folder", start) : QString();
  if (!chosen.isEmpty()) edit_->setText(QDir::toNativeSeparators(chosen));
}

void StorageFolderBox::UpdateNote() {
  const Note note = noteRule_();
  if (note == Note::NotAvailable) note_->setText(texts::kStorageFolderNotAvailable);
  if (note == Note::NotFound) note_->setText(NotFoundText());
  note_->setVisible(note != Note::None);
  if (note != Note::None) PlaceNote();
}

// Under the box, as wide as its text, and inside the window.
void StorageFolderBox::PlaceNote() {
  const int width = note_->sizeHint().width();
  const int left = std::min(edit_->x(), this->width() - width);
  note_->setGeometry(left, note_->y(), width, note_->height());
  note_->raise();
}

}  // namespace replivo
