/*
 * Lays out one take as a play button, a title with a star, a detail line, and a check mark or a
 * use button. The row keeps the take's id, not the take: showTake() brings in the data to display,
 * and must run before the row has any text. Clicks change nothing here but go to
 * StudioStore::selectTake() with that id, passing true from the play button and false from the use
 * button or the row itself.
 */
#include "ui/editor/voice_column_take_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/audio_take.h"
#include "store/studio_store.h"
#include "ui/editor/voice_column_widgets.h"
#include "ui/editor/take_texts.h"
#include "ui/kit/round_symbol_button.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/verbatim_text.h"

VoiceColumnTakeRow::VoiceColumnTakeRow(StudioStore& store, const QUuid& take, QWidget* parent)
    : CardFrame({6, {NamedColor::brand, 0}, std::nullopt, 1}, parent),
      store_(store),
      take_(take),
      play_(new RoundSymbolButton(22)),
      title_(VoiceColumnWidgets::text({}, TextStyle::caption, NamedColor::primary)),
      star_(new SymbolView(QStringLiteral("star.fill"), 10, NamedColor::yellow)),
      detail_(VoiceColumnWidgets::text({}, TextStyle::caption2)),
      check_(new SymbolView(QStringLiteral("checkmark.circle.fill"), 14, NamedColor::brand)),
      use_(VoiceColumnWidgets::link({}, TextStyle::caption)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(7, 7, 7, 7);
    row->setSpacing(8);
    row->addWidget(play_, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    titleRow->addWidget(title_);
    titleRow->addWidget(star_);
    titleRow->addStretch();
    text->addLayout(titleRow);
    text->addWidget(detail_);
    row->addLayout(text, 1);
    // The mark is a bare symbol, so the accessible name is what puts its meaning into words.
    check_->setAccessibleName(QStringLiteral("Selected for export"));
    row->addWidget(check_, 0, Qt::AlignVCenter);
    row->addWidget(use_, 0, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
    connect(play_, &QAbstractButton::clicked, this, [this] { store_.selectTake(take_, true); });
    connect(use_, &QPushButton::clicked, this, [this] { store_.selectTake(take_, false); });
}

// Sets everything that depends on the take or its state, so a row can be updated in place. The
// check mark and the use button exclude each other through selected.
void VoiceColumnTakeRow::showTake(const AudioTake& take, int position, bool selected, bool playing) {
    selected_ = selected;
    // Only the opacity differs from the constructor's look, 0.08 against 0, so selecting a row
    // tints it without moving its contents.
    setLook({6, {NamedColor::brand, selected ? 0.08 : 0}, std::nullopt, 1});
    play_->setFill(selected ? ThemeColor(NamedColor::brand) : ThemeColor(NamedColor::gray, 0.5));
    play_->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    play_->setAccessibleName(QStringLiteral("Play take %1").arg(position));
    title_->setText(TakeTexts::title(take, position));
    title_->setFont(TextStyle::caption.weighted(selected ? QFont::DemiBold : QFont::Normal).font());
    // A take with no favorite value counts as not starred.
    star_->setVisible(take.favorite.value_or(false));
    detail_->setText(TakeTexts::detail(take));
    check_->setVisible(selected);
    use_->setVisible(!selected);
    use_->setText(Verbatim::actionText(store_.tr(L10n::Key::useTake)));
}

// Qt sends the release to the widget that accepted the press. A plain widget ignores the press,
// and mouseReleaseEvent() below would then not be reached.
void VoiceColumnTakeRow::mousePressEvent(QMouseEvent* event) { event->accept(); }

void VoiceColumnTakeRow::mouseReleaseEvent(QMouseEvent* event) {
    CardFrame::mouseReleaseEvent(event);
    // The release has to fall inside the row, so dragging off it before letting go cancels the
    // click. An already selected row does not call the store again.
    if (event->button() == Qt::LeftButton && !selected_ && rect().contains(event->position().toPoint())) {
        store_.selectTake(take_, false);
    }
}
