// A way of opening a file for reading that reads it in large aligned blocks.
//
// A check of a whole file walks its pages one by one, mostly next to each
// other but backwards as often as forwards. Read singly, each page is a
// call into the kernel. Read through this layer, a page is served from the
// block of the file that holds it, and the next block is read only when a
// page outside the current one is asked for.
#pragma once

namespace dao {

// The name of SQLite's file layer that reads ahead, registered on first use.
// Meant for connections that only read a file nobody changes meanwhile; the
// block is forgotten whenever the connection lets go of its lock, and any
// read the block cannot serve goes straight to the file.
const char *readAheadFiles();

}  // namespace dao
