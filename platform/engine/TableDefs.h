// Inside the engine: a table's definition, shared by its collections.
#pragma once

#include "platform/engine/Dao.h"

#include <QString>
#include <QVector>

#include <memory>

namespace dao {

struct TableDefData
{
    QString name;
    QVector<Field> fieldList;
    QVector<Index> indexList;
    QVector<Property> propertyList;
    std::weak_ptr<DatabaseImpl> db;   // set once the table is in the file
    bool attached = false;

    std::shared_ptr<DatabaseImpl> database() const;
    bool hasField(const QString &name) const;
    bool hasIndex(const QString &name) const;
};

// Whether list has an item of the name, letter case ignored.
template <typename Item>
bool hasNamed(const QVector<Item> &list, const QString &name)
{
    for (const Item &item : list)
        if (item.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace dao
