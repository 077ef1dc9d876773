// The voices page: the user's voice profiles as cards with a preview on a player of the page's own, "Use in
// Studio", reveal and move to the Trash, with a note on good references and an invitation while there are none.
// Cards are built as the page is scrolled towards them and kept, keyed by voice, while their profile stays; each show starts the page at the top with its player
// empty and no pending confirmation.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "model/voice_profile.h"
#include "ui/kit/keyed_rows.h"

class AudioPlayer;
class LazyRefresh;
class QScrollArea;
class QVBoxLayout;
class RowBatches;
class StudioStore;
class VoiceCard;

class VoicesScreen : public QWidget {
    Q_OBJECT

public:
    explicit VoicesScreen(StudioStore& store, QWidget* parent = nullptr);
    ~VoicesScreen() override;

    AudioPlayer& previewPlayer() const { return *preview_; }
    std::vector<VoiceCard*> cards() const;
    QWidget* emptyState() const { return empty_; }
    QMessageBox* removeConfirmation() const { return confirmation_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* topRow();
    QWidget* infoCard();
    QWidget* invitation();
    void refresh();
    VoiceCard* makeCard(const VoiceProfile& voice);
    void preview(const VoiceProfile& voice);
    void useInStudio(const VoiceProfile& voice);
    void askToRemove(const VoiceProfile& voice);

    StudioStore& store_;
    std::unique_ptr<AudioPlayer> preview_;
    QWidget* empty_;
    QVBoxLayout* list_;
    QScrollArea* scroll_;
    RowBatches* batches_ = nullptr;
    LazyRefresh* refresh_;
    KeyedRows<QUuid, VoiceProfile, VoiceCard> cards_;
    std::optional<VoiceProfile> removal_;
    QPointer<QMessageBox> confirmation_;
};
