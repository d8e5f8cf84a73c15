// Opening a card form (the card form, the new-card form): the one open
// comes to the front; otherwise a new one is made, hosted as a child
// window of the main window (or on its own when there is none), loaded and
// shown.
#pragma once

#include <QPointer>

class QMdiSubWindow;
class QWidget;

namespace tv {

// Brings an open card form to the front: its child window shown and made
// the active one. A form outside the main window is shown, raised and
// activated when showLoose, and left as it is otherwise.
void bringCardFormForward(QWidget *open, bool showLoose);
// Hosts a new card form: a child window of the main window (returned), or,
// with no main window, a window of its own that is deleted when it closes
// (null returned).
QMdiSubWindow *hostCardForm(QWidget *form);
// Shows a loaded card form: its child window, made the active one, or the
// form itself when it has none.
void showCardForm(QWidget *form, QMdiSubWindow *sub);

// Form::instance() when one is open; otherwise a new Form, loaded
// (Form_Load) and shown, with place(form, sub) run on its child window
// before that shows. Null when loading closed the new form.
template <class Form, class Place>
Form *openCardForm(bool showLoose, Place place)
{
    if (Form *open = Form::instance()) {
        bringCardFormForward(open, showLoose);
        return open;
    }
    auto *form = new Form;
    QPointer<Form> guard(form);
    QMdiSubWindow *sub = hostCardForm(form);
    form->Form_Load();
    if (!guard)
        return nullptr;
    if (sub)
        place(form, sub);
    showCardForm(form, sub);
    return guard.data();
}

}  // namespace tv
