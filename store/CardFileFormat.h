// The card file as the engine is told of it: the header number, the design
// table, the cards table and its card number, what a file must hold to be
// opened, and how a repair makes a lost design again.
#pragma once

#include "platform/engine/FileDescription.h"

#include <QtGlobal>

namespace tv {

// Tables and columns every card file has.
inline constexpr char DesignTable[] = "Location";      // a row for each field and each named page
inline constexpr char CardsTable[] = "MainData";       // a row for each card
inline constexpr char CardNumberColumn[] = "Index@";   // the card's number, in CardsTable

// Marks a card file ("TvCF") in its header, and the version of the format
// a new file is written in.
constexpr qint32 CardFileId = 0x54764346;
constexpr int CardFileVersion = 1;

// The description of card files the engine works by.
dao::FileDescription CardFileDescription();
// Hands it to the engine: called once as a program starts, before any card
// file is opened.
void DescribeCardFiles();

}  // namespace tv
