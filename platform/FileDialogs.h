// How the program's one file dialog is set up for a request (see
// ShowFileDialog in platform/MsgBox.h).
#pragma once

class QFileDialog;

namespace tv {

struct FileDialogRequest;

// Sets a file dialog up for a request: title, starting folder, filters and,
// for New, a save dialog ("Save") that adds ".ddb" to a name without one.
void prepareFileDialog(QFileDialog &dialog, const FileDialogRequest &request);

}  // namespace tv
