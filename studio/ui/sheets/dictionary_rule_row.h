// One rule of the pronunciation dictionary: its switch, word, replacement, the "Word" and "Aa" badges and the
// remove button. A disabled rule is drawn faint on a fainter background. The row stays with its rule's id and shows
// each new state of that rule in place, so that the focus stays on its switch.
#pragma once

#include <QFrame>
#include <functional>

#include "model/pronunciation_rule.h"

class CapsuleBadge;
class ElidedLabel;
class SwitchButton;
class SymbolButton;

class DictionaryRuleRow : public QFrame {
    Q_OBJECT

public:
    // toggle and remove run with the rule's id; the store decides the rest.
    DictionaryRuleRow(const PronunciationRule& rule, std::function<void()> toggle, std::function<void()> remove,
                      QWidget* parent = nullptr);

    // The same rule as it is now.
    void setRule(const PronunciationRule& rule);
    const PronunciationRule& rule() const { return rule_; }
    SwitchButton* switchButton() const { return switch_; }
    SymbolButton* removeButton() const { return remove_; }
    // The badges shown, in order.
    QStringList badges() const;
    qreal opacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PronunciationRule rule_;
    SwitchButton* switch_;
    ElidedLabel* word_;
    ElidedLabel* replacement_;
    CapsuleBadge* wholeWord_;
    CapsuleBadge* caseSensitive_;
    SymbolButton* remove_;
};
