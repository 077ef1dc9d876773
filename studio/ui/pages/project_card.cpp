/*
 * Builds a project's card: a header with a symbol and an actions menu above a clickable stack of
 * name, summary and age. Opening and duplicating go straight to the store by project id, while
 * moving to the trash is left to the callback passed in. The name, summary and modified time are
 * taken once at construction; only the age is worked out again, on each showAge(). The store is
 * held by reference and must outlive the card.
 */
#include "ui/pages/project_card.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/voice_project.h"
#include "store/studio_store.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/verbatim_text.h"
#include "ui/pages/relative_time.h"
#include "ui/sheets/clamped_label.h"

namespace {

// A button drawn as the stack of texts it holds.
class StackButton : public QAbstractButton {
public:
    // The labels are already in the layout; setting it here makes them children of the button.
    explicit StackButton(QLayout* stack) {
        setLayout(stack);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        // The labels paint themselves, so the button adds only a focus frame.
        if (!hasFocus()) return;
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
};

// Lets the mouse reach the button beneath a label, so that clicking the text counts as clicking
// the button.
QLabel* clickThrough(QLabel* label) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

ProjectCard::ProjectCard(StudioStore& store, const VoiceProject& project, std::function<void()> trash,
                         QWidget* parent)
    : CardFrame({}, parent),
      store_(store),
      project_(project.id),
      modified_(project.modified),
      menu_(new QMenu(this)),
      summary_(clickThrough(styledLabel(summary(store, project), TextStyle::caption, NamedColor::secondary))),
      age_(clickThrough(styledLabel({}, TextStyle::caption2, NamedColor::tertiary))) {
    // The handlers capture a copy of the id, not the project reference, which need not stay valid
    // until a click comes.
    const QUuid id = project.id;
    connect(menu_->addAction(Verbatim::actionText(store.tr(L10n::Key::openInStudio))), &QAction::triggered, this,
            [this, id] { store_.selectProject(id); });
    connect(menu_->addAction(Verbatim::actionText(store.tr(L10n::Key::duplicateProject))), &QAction::triggered, this,
            [this, id] { store_.duplicateProject(id); });
    menu_->addSeparator();
    connect(menu_->addAction(Verbatim::actionText(store.tr(L10n::Key::moveToTrash))), &QAction::triggered, this,
            std::move(trash));

    auto* header = new QHBoxLayout;
    header->addWidget(new SymbolView(QStringLiteral("waveform"), 30, NamedColor::brand));
    header->addStretch();
    header->addWidget(menuButton(menu_, 24, 15, QStringLiteral("More actions")));

    auto* name = new ClampedLabel(project.name, 2);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(TextStyle::headline.font());
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(name);
    stack->addWidget(summary_);
    stack->addWidget(age_);
    body_ = new StackButton(stack);
    body_->setAccessibleName(project.name);
    body_->setToolTip(Verbatim::toolTip(project.name));
    connect(body_, &QAbstractButton::clicked, this, [this, id] { store_.selectProject(id); });

    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(20, 20, 20, 20);
    card->setSpacing(14);
    auto* headerBox = new QWidget;
    // A fixed height starts the body at the same offset in every card.
    headerBox->setFixedHeight(44);
    headerBox->setLayout(header);
    header->setContentsMargins(0, 0, 0, 0);
    card->addWidget(headerBox);
    card->addWidget(body_);
    // Cards of a row share its height; their content keeps to the top, so that neighbouring titles line up.
    card->addStretch(1);
    // The age label was created empty and gets its first text here.
    showAge();
}

// Takes are summed over the segments: two segments with 2 and 3 takes give "2 segment(s) · 5
// take(s)" and the voice name. The name is filled in last, so a "%1" inside it is not taken for a
// placeholder.
QString ProjectCard::summary(const StudioStore& store, const VoiceProject& project) {
    qsizetype takes = 0;
    for (const Segment& segment : project.segments) takes += qsizetype(segment.takes.size());
    return QStringLiteral("%1 segment(s) · %2 take(s) · %3")
        .arg(project.segments.size())
        .arg(takes)
        .arg(store.voiceName(project.voiceID));
}

// Reads the clock at the moment of the call and sets no timer, so the text ages only when this is
// called again.
void ProjectCard::showAge() { age_->setText(relativeTime(modified_, store_.platform().now())); }
