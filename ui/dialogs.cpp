#include "ui/dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QLabel>
#include <QMimeDatabase>
#include <QStringList>
#include <QVBoxLayout>

#include "ui/form.h"

namespace dactyra {

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

QWidget* OwnerWidget(CForm* owner) {
  return owner != nullptr ? owner->Widget() : nullptr;
}

// Tells each listed file's type and icon from its name alone. Qt's own provider reads the
// first bytes of every file it can not place by name, the database beside the program among
// them, and closing that descriptor drops every lock the process holds on the file.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override {
    if (!info.isFile()) return QFileIconProvider::icon(info.isDir() ? Folder : File);
    const QMimeType type = NameType(info);
    return QIcon::fromTheme(
        type.iconName(), QIcon::fromTheme(type.genericIconName(), QFileIconProvider::icon(File)));
  }
  QString type(const QFileInfo& info) const override {
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QMimeType type = NameType(info);
    // A name no type claims is known by its extension alone ("arcfl File").
    if (type.isDefault()) return (info.suffix() + " File").trimmed();
    return type.comment().isEmpty() ? type.name() : type.comment();
  }

 private:
  QMimeType NameType(const QFileInfo& info) const {
    return mime_types_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
  }
  QMimeDatabase mime_types_;
};

}  // namespace

std::vector<std::string> QtNameFilters(const std::string& filter) {
  std::vector<std::string> result;
  if (filter.empty()) return result;
  const std::vector<std::string> parts = Split(filter, '|');
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string description = parts[i];
    const std::string& masks = parts[i + 1];
    // A description that shows its masks already ends with them in parentheses.
    const std::string shown = " (" + masks + ")";
    if (description.size() >= shown.size() &&
        description.compare(description.size() - shown.size(), shown.size(), shown) == 0) {
      description.resize(description.size() - shown.size());
    }
    std::string patterns;
    for (const std::string& mask : Split(masks, ';')) {
      if (mask.empty()) continue;
      if (!patterns.empty()) patterns += ' ';
      patterns += mask;
    }
    result.push_back(description + " (" + patterns + ")");
  }
  return result;
}

void CFileDialog::Reset() {
  initial_directory.clear();
  file_name.clear();
  filter.clear();
  filter_index = -1;
  default_extension.clear();
  title.clear();
  multiple_selection = false;
  resizable = true;
  file_names.clear();
}

void COpenFileDialog::Reset() {
  CFileDialog::Reset();
  file_must_exist = true;
  overwrite_prompt = false;
  path_must_exist = true;
}

void CSaveFileDialog::Reset() {
  CFileDialog::Reset();
  file_must_exist = false;
  overwrite_prompt = true;
  path_must_exist = false;
}

int32_t CFileDialog::Run(CForm* owner, bool save) {
  NameOnlyIconProvider icons;  // outlives the dialog
  QFileDialog dialog(OwnerWidget(owner), QString::fromStdString(title),
                     QString::fromStdString(initial_directory));
  // Qt's own dialog on every desktop: the same behaviour everywhere, masks in either case.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setIconProvider(&icons);
  dialog.setObjectName("fileDialog");
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (save) {
    dialog.setFileMode(QFileDialog::AnyFile);
  } else if (multiple_selection) {
    dialog.setFileMode(file_must_exist ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
  } else {
    dialog.setFileMode(file_must_exist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  }
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !overwrite_prompt);
  dialog.setSizeGripEnabled(resizable);
  QStringList filters;
  for (const std::string& name_filter : QtNameFilters(filter)) {
    filters << QString::fromStdString(name_filter);
  }
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    const int shown = filter_index >= 0 && filter_index < filters.size() ? filter_index : 0;
    dialog.selectNameFilter(filters[shown]);
  }
  if (!default_extension.empty()) {
    dialog.setDefaultSuffix(QString::fromStdString(default_extension));
  }
  if (!file_name.empty()) dialog.selectFile(QString::fromStdString(file_name));
  if (dialog.exec() != QDialog::Accepted) return kDialogCancel;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return kDialogCancel;
  if (!filters.isEmpty())
    filter_index = static_cast<int32_t>(filters.indexOf(dialog.selectedNameFilter()));
  file_names.clear();
  for (const QString& name : chosen) file_names.push_back(name.toStdString());
  file_name = file_names.front();
  return kDialogOk;
}

bool ChooseFolder(CForm* owner, const std::string& title, std::string& path, bool new_folder_button,
                  bool edit_box) {
  // The title is an instruction, often too long for a caption: it stands above the folders,
  // and the caption says what the window is for.
  QDialog window(OwnerWidget(owner));
  window.setObjectName("folderWindow");
  window.setWindowTitle(QStringLiteral("Choose folder"));
  auto* layout = new QVBoxLayout(&window);
  auto* instruction = new QLabel(QString::fromStdString(title), &window);
  instruction->setObjectName("folderInstruction");
  instruction->setWordWrap(true);
  instruction->setTextFormat(Qt::PlainText);
  layout->addWidget(instruction);
  auto* dialog = new QFileDialog(&window, QString(), QString::fromStdString(path));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setObjectName("folderDialog");
  dialog->setWindowFlags(Qt::Widget);
  dialog->setSizeGripEnabled(false);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setOption(QFileDialog::ReadOnly, !new_folder_button);
  (void)edit_box;  // Qt's folder dialog always has its name edit
  layout->addWidget(dialog);
  QObject::connect(dialog, &QDialog::finished, &window, &QDialog::done);
  if (window.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) return false;
  path = chosen.front().toStdString();
  return true;
}

}  // namespace dactyra
