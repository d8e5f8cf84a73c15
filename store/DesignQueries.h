// Questions about the open card file's design and cards.
#pragma once

#include <QString>

namespace tv {

bool QueryExists(const QString &name);
bool TableExists(const QString &name);
QString GetMainFieldName();
qint32 GetFieldType(const QString &name);
QString GetCardName(qint32 card);
qint32 GetNextCardIndex();
qint32 GetFirstFreeIndex();
bool CardExists(qint32 card);
void OnDatabaseOpened();

}  // namespace tv
