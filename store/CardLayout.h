// Lays out a card form's field controls from the design of the open card
// file: one caption label and one input per field, filed page by page in
// the form's two registries, one page tab per page with fields, and every
// label and input placed on its page in rows and columns.
#pragma once

#include "platform/ControlArray.h"
#include "platform/MaskEdBox.h"
#include "store/PtrArray.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tv {

// The members of a card form the layout works on. Each indexed set has
// its element 0 from the form's design; the layout loads the others.
struct CardFieldForm
{
    QString Name;                               // "ShowTable" or "EditTable"
    ControlArray<QLabel> *NameLab = nullptr;    // caption of field n
    ControlArray<QLineEdit> *NameText = nullptr;     // text field inputs
    ControlArray<MaskEdBox> *NameNumber = nullptr;   // number field inputs
    ControlArray<QCheckBox> *NameCheck = nullptr;    // yes/no field inputs
    // Date field inputs: the card forms' date control, which the layout
    // colours through its invokable SetBackGround and SetForeColor.
    ControlArrayBase *NameDate = nullptr;
    ControlArray<QPushButton> *Tab = nullptr;        // element k: tab of page k + 1
    QLabel *NameCard = nullptr;                 // caption = the main field's name
    QWidget *txtSeek = nullptr;                 // the main window's card-number box
};

// Field n (counted over pages 1 to 10, within a page in design order) gets
// NameLab(n) and element n of the input set of its type, registered on its
// page in captions and inputs. Shows nothing but the page tabs: the form
// shows page 1 through its registries afterwards. Input elements 0 that
// field 0 does not use are hidden. A failure ends the layout quietly,
// keeping what was made until then.
void LoadCardFieldControls(CardFieldForm &form, ptrArray &captions, ptrArray &inputs);

// Width added to the text boxes of a page with count fields, which also
// widens the page's columns.
int CardPageWidthStep(int count);

}  // namespace tv
