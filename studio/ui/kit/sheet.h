// A modal sheet over the studio window. While busy it refuses to be dismissed by the user: Escape, the window's
// close button (QDialog's closeEvent() goes through reject()) and every close or cancel button that calls reject()
// do nothing then.
#pragma once

#include <QDialog>

class Sheet : public QDialog {
    Q_OBJECT

public:
    explicit Sheet(QWidget* parent);

    void reject() override;
    // Before the sheet shows, no button of it is an automatic default any more: Return in a text field would
    // otherwise click the first one. Turning that off once shown comes too late.
    void setVisible(bool visible) override;

protected:
    // Whether a dismissal must wait, for example while an import or an export runs.
    virtual bool busy() const { return false; }
};
