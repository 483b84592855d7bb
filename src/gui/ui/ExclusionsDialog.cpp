#include "ui/ExclusionsDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "engine/BackupAnswer.h"
#include "engine/DefaultExclusions.h"
#include "engine/ExclusionList.h"
#include "engine/PathMapping.h"
#include "platform/FileSystem.h"
#include "ui/Artwork.h"
#include "ui/BackupCheckPanel.h"
#include "ui/ExcludedCopiesOffer.h"
#include "ui/ExclusionListPanel.h"

namespace replivo {
namespace {

// The syntax at a glance, two examples a row; %1 is a full path's line.
constexpr const char* kExplanation =
    "<p>Files and folders that a line matches are not backed up. One pattern a line, as in .gitignore; "
    "a later line wins over an earlier one.</p>"
    "<table cellspacing='0' cellpadding='2'>"
    "<tr><td><b>*.log</b></td><td>a name anywhere</td><td width='16'></td>"
    "<td><b>build/</b></td><td>folders only</td></tr>"
    "<tr><td><b>/docs/old</b></td><td>from the top of a watched folder</td><td></td>"
    "<td><b>!keep.log</b></td><td>taken back in</td></tr>"
    "<tr><td><b>%1</b></td><td>that full path</td><td></td><td><b>#</b></td><td>a comment</td></tr>"
    "<tr><td><b>CACHEDIR.TAG</b></td><td colspan='4'>every folder with a cache directory tag</td></tr>"
    "</table>"
    "<p>Copies made before a path was excluded stay in the storage folder until you remove them.</p>";

// Whether the path names a folder: one there now, or a path typed with a separator at its end.
bool NamesFolder(const std::string& path) {
  if (!path.empty() && kNativePathRules.folderSeparators.find(path.back()) != std::string_view::npos) return true;
  return platform::FolderExists(path);
}

}  // namespace

ExclusionsDialog::ExclusionsDialog(UserSettings& settings, ExcludedCopiesOffer& offer, Prompter* prompter, QWidget* parent)
    : QDialog(parent), settings_(settings), offer_(offer), prompter_(prompter) {
  setWindowTitle("Exclusions - Replivo");
  setWindowIcon(ui::WindowIcon());
  setModal(false);

  // A folder of the user's own, in this system's form.
  const std::string example = FolderLine(QDir::toNativeSeparators(QDir::homePath() + "/Videos").toStdString());
  auto* explanation = new QLabel(QString(kExplanation).arg(QString::fromStdString(example).toHtmlEscaped()), this);
  explanation->setWordWrap(true);
  explanation->setTextFormat(Qt::RichText);
  list_ = new ExclusionListPanel(this);
  check_ = new BackupCheckPanel(prompter, this);
  statusLine_ = new QLabel(this);
  statusLine_->setObjectName("ExclusionsStatusLine");
  statusLine_->setWordWrap(true);
  statusLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(explanation);
  layout->addWidget(list_, 1);
  layout->addSpacing(6);
  layout->addWidget(check_);
  layout->addWidget(statusLine_);
  layout->addWidget(buttons);

  // Enter belongs to the box it is pressed in (a line finished, a path asked about), never
  // to a button of the dialog.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }

  connect(list_, &ExclusionListPanel::AddAsked, this, &ExclusionsDialog::OnAdd);
  connect(list_, &ExclusionListPanel::RemoveAsked, this, &ExclusionsDialog::OnRemove);
  connect(list_, &ExclusionListPanel::RestoreDefaultsAsked, this, [this] {
    ChangeList(WithDefaultsRestored(settings_.ExclusionLines(), settings_.DefaultExclusions()), this);
  });
  connect(check_, &BackupCheckPanel::Asked, this, &ExclusionsDialog::Answer);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  // The list, or the folders it applies to, changed: here or elsewhere.
  connect(&settings_, &UserSettings::ExclusionsChanged, this, [this] {
    ShowList();
    Answer(check_->Path());
  });
  connect(&offer_, &ExcludedCopiesOffer::Said, this, &ExclusionsDialog::Say);
  ShowList();
  // Roomy where the screen allows, and never larger than the screen (at a scale of 2 a
  // laptop's screen holds no more than about 800 by 500).
  const QRect room = screen()->availableGeometry();
  const int width = std::max(minimumSizeHint().width(), std::min(600, room.width() * 9 / 10));
  resize(width, std::max(LeastHeight(width), std::min(560, room.height() * 9 / 10)));
}

int ExclusionsDialog::LeastHeight(int width) const {
  // The wrapped texts whole (they need more height the narrower they are), and the list at
  // its least.
  return heightForWidth(width) - (list_->sizeHint().height() - list_->minimumSizeHint().height());
}

void ExclusionsDialog::FitHeight() {
  // Once the texts' new sizes have reached the layout.
  QMetaObject::invokeMethod(
      this, [this] {
        if (height() < LeastHeight(width())) resize(width(), LeastHeight(width()));
      },
      Qt::QueuedConnection);
}

void ExclusionsDialog::Say(const QString& text) {
  statusLine_->setText(text);
  FitHeight();
}

void ExclusionsDialog::ShowList() { list_->ShowLines(settings_.ExclusionLines()); }

bool ExclusionsDialog::ChangeList(std::vector<std::string> lines, QWidget* failureParent) {
  try {
    settings_.SetExclusionLines(std::move(lines));
  } catch (const platform::FileError& failure) {
    // The list in force, and shown, stays as it was.
    ShowList();
    Say(QString::fromStdString(failure.what()));
    if (prompter_ != nullptr) prompter_->Error(failureParent, QString::fromStdString(failure.what()));
    return false;
  }
  statusLine_->clear();
  offer_.ListChanged(failureParent);
  return true;
}

void ExclusionsDialog::OnAdd(const std::string& line) {
  std::vector<std::string> lines = settings_.ExclusionLines();
  lines.push_back(line);
  if (ChangeList(std::move(lines), this)) list_->ClearTypedLine();
}

void ExclusionsDialog::OnRemove(const std::vector<std::size_t>& indexes) {
  std::vector<std::string> lines;
  const std::vector<std::string>& now = settings_.ExclusionLines();
  for (std::size_t index = 0; index < now.size(); ++index) {
    if (!std::binary_search(indexes.begin(), indexes.end(), index)) lines.push_back(now[index]);
  }
  ChangeList(std::move(lines), this);
}

void ExclusionsDialog::Answer(const QString& path) {
  const std::string asked = path.toStdString();
  const std::string storage = settings_.StorageFolderChosen() ? settings_.Options().storageFolder : std::string();
  const BackupAnswer answer =
      AnswerBackupQuestion(*settings_.Exclusions(), {asked, NamesFolder(asked), settings_.Folders(), storage});
  check_->ShowAnswer(QString::fromStdString(answer.text));
  FitHeight();
  if (answer.line) list_->ShowDecidingLine(*answer.line);
}

}  // namespace replivo
