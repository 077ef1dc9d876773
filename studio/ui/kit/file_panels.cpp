/*
 * Shows a file dialog set up from a request and hands the chosen path, or nothing, to a callback.
 * show() returns once the panel is open, and the answer comes later through the panel's finished()
 * signal. audioSaveRequest() prepares a request for saving audio that starts in the folder
 * downloadsFolder() picks.
 */
#include "ui/kit/file_panels.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace {

class HostFilePanels : public FilePanels {
public:
    void show(QWidget* parent, const FilePanelRequest& request,
              std::function<void(std::optional<QString>)> done) override {
        auto* panel = new QFileDialog(parent, request.message, request.directory);
        // No pointer to the panel is kept, so it has to delete itself once closed.
        panel->setAttribute(Qt::WA_DeleteOnClose);
        switch (request.mode) {
            case FilePanelRequest::Mode::openFile: panel->setFileMode(QFileDialog::ExistingFile); break;
            case FilePanelRequest::Mode::saveFile:
                panel->setAcceptMode(QFileDialog::AcceptSave);
                panel->setFileMode(QFileDialog::AnyFile);
                break;
            case FilePanelRequest::Mode::chooseFolder:
                panel->setFileMode(QFileDialog::Directory);
                // This option works only in directory mode, which is set just before it.
                panel->setOption(QFileDialog::ShowDirsOnly);
                break;
        }
        // Each empty field is skipped, which leaves the dialog's own default in place.
        if (!request.nameFilters.isEmpty()) panel->setNameFilters(request.nameFilters);
        // Completes a name typed without an extension: with "wav", "take" becomes "take.wav".
        if (!request.defaultSuffix.isEmpty()) panel->setDefaultSuffix(request.defaultSuffix);
        if (!request.selectedFile.isEmpty()) panel->selectFile(request.selectedFile);
        if (!request.prompt.isEmpty()) panel->setLabelText(QFileDialog::Accept, request.prompt);
        // The panel is the context: it goes with its parent, and the answer with it.
        QObject::connect(panel, &QDialog::finished, panel, [panel, done = std::move(done)](int result) {
            // Read here because the panel still exists while finished() is handled; its deletion
            // comes later.
            const QStringList chosen = panel->selectedFiles();
            // Accepting with nothing selected counts as cancelling. Each mode above selects a
            // single path, so the first is the whole answer.
            if (result == QDialog::Accepted && !chosen.isEmpty()) return done(chosen.first());
            done(std::nullopt);
        });
        panel->open();
    }
};

}  // namespace

std::shared_ptr<FilePanels> FilePanels::host() { return std::make_shared<HostFilePanels>(); }

QString downloadsFolder() {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The standard location may be empty or name a folder that does not exist; either way the home
    // folder is used.
    return !downloads.isEmpty() && QDir(downloads).exists() ? downloads : QDir::homePath();
}

FilePanelRequest audioSaveRequest(const QString& format, const QString& fileName) {
    // The match is exact, and every other format gives an MP3 request. Filter and suffix both
    // follow this one choice, so they cannot disagree.
    const bool wav = format == QLatin1String("WAV");
    FilePanelRequest request;
    request.mode = FilePanelRequest::Mode::saveFile;
    request.nameFilters = {wav ? QStringLiteral("WAV audio (*.wav)") : QStringLiteral("MP3 audio (*.mp3)")};
    request.defaultSuffix = wav ? QStringLiteral("wav") : QStringLiteral("mp3");
    request.directory = downloadsFolder();
    request.selectedFile = fileName;
    return request;
}
