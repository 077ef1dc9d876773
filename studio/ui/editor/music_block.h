// The background music of the project: the chosen file with its volume and ducking, and a button that removes it;
// or, without one, a button that asks for an audio file and stores its absolute path.
#pragma once

#include <QWidget>
#include <memory>

class CardFrame;
class FilePanels;
class QCheckBox;
class QLabel;
class QPushButton;
class ElidedLabel;
class StudioStore;

class MusicBlock : public QWidget {
    Q_OBJECT

public:
    MusicBlock(StudioStore& store, std::shared_ptr<FilePanels> filePanels, QWidget* parent = nullptr);

    void refresh();

    QPushButton* removeButton() const { return remove_; }
    QPushButton* addButton() const { return add_; }
    ElidedLabel* fileName() const { return fileName_; }
    QLabel* volume() const { return volume_; }
    QCheckBox* autoDuck() const { return autoDuck_; }

private:
    void chooseFile();

    StudioStore& store_;
    std::shared_ptr<FilePanels> filePanels_;
    QLabel* title_;
    QPushButton* remove_;
    CardFrame* box_;
    ElidedLabel* fileName_;
    QLabel* volume_;
    QCheckBox* autoDuck_;
    QPushButton* add_;
};
