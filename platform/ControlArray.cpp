/*
 * Implements the indexed control sets: each set keeps a map from index to a guarded pointer and
 * tags every element with two dynamic properties, its index and a pointer to its set, so a bare
 * widget can find both. loadElement makes a widget through the subclass's create, copies element
 * 0's properties onto it, names, hides and tags it, then runs the subclass's prepare. Unload
 * erases the map entry before deleting the widget. The destructor clears the tags so widgets that
 * outlive their set no longer point back to it.
 */
#include "platform/ControlArray.h"

#include <QMetaProperty>
#include <QSet>

namespace tv {

namespace {
// Property names used as tags on every element; indexOf and arrayOf read them back.
const char *const IndexProperty = "Index";
const char *const ArrayProperty = "tvControlArray";

// Properties a created element never takes from element 0: its own name
// and visibility, and the top-level window's properties.
const QSet<QByteArray> &skippedProperties()
{
    // Compared against QMetaProperty::name(), so the spellings must match Qt's property names
    // exactly.
    static const QSet<QByteArray> names = {
        "objectName", "visible", "hidden", "windowTitle", "windowIcon", "windowIconText",
        "windowModified", "windowOpacity", "windowFilePath", "windowModality", "windowRole",
    };
    return names;
}
}  // namespace

ControlError::ControlError(Code code, const QString &description)
    : std::runtime_error(description.toStdString()), m_code(code), m_description(description)
{
}

// Element 0 is renamed to the set's name, so every element of the set shares one object name.
ControlArrayBase::ControlArrayBase(const QString &name, QWidget *element0) : m_name(name)
{
    if (!element0)
        throw ControlError(ControlError::NoSuchElement, QStringLiteral("Control array element '0' doesn't exist"));
    element0->setObjectName(name);
    adopt(element0, 0);
}

ControlArrayBase::~ControlArrayBase()
{
    // A widget deleted elsewhere leaves a null QPointer here and is skipped.
    for (auto &[index, w] : m_elements) {
        if (w) {
            w->setProperty(ArrayProperty, QVariant());
            w->setProperty(IndexProperty, QVariant());
        }
    }
}

void ControlArrayBase::adopt(QWidget *w, int index)
{
    w->setProperty(IndexProperty, index);
    w->setProperty(ArrayProperty, QVariant::fromValue(static_cast<void *>(this)));
    // Adopting at an index already in the map replaces that entry.
    m_elements[index] = w;
}

bool ControlArrayBase::isLoaded(int index) const
{
    // An element deleted outside Unload counts as not loaded, since its QPointer has become null.
    return element(index) != nullptr;
}

QWidget *ControlArrayBase::element(int index) const
{
    const auto it = m_elements.find(index);
    return it == m_elements.end() ? nullptr : it->second.data();
}

QWidget *ControlArrayBase::at(int index) const
{
    QWidget *w = element(index);
    if (!w)
        throw ControlError(ControlError::NoSuchElement,
                           QStringLiteral("Control array element '%1' doesn't exist").arg(index));
    return w;
}

QList<int> ControlArrayBase::loadedIndexes() const
{
    QList<int> result;
    // std::map iterates in key order, so the list is ascending; null entries are left out, which
    // also keeps count to live widgets.
    for (const auto &[index, w] : m_elements) {
        if (w)
            result.append(index);
    }
    return result;
}

int ControlArrayBase::count() const
{
    return int(loadedIndexes().size());
}

QWidget *ControlArrayBase::loadElement(int index)
{
    // The AlreadyLoaded check comes first, so Load(0) with element 0 present reports
    // AlreadyLoaded, not NoSuchElement.
    if (isLoaded(index))
        throw ControlError(ControlError::AlreadyLoaded, QStringLiteral("Object already loaded"));
    if (index < 0)
        throw ControlError(ControlError::NoSuchElement,
                           QStringLiteral("Control array element '%1' doesn't exist").arg(index));
    // If element 0 has been deleted, at(0) throws NoSuchElement and nothing is created.
    QWidget *model = at(0);
    QWidget *w = create(model->parentWidget());
    copyControlProperties(model, w);
    w->setObjectName(m_name);
    // Hidden explicitly because copyControlProperties skips "visible"; the caller shows the
    // element.
    w->hide();
    adopt(w, index);
    // prepare runs after adopt, so a setup callback can already use indexOf on the new widget.
    prepare(w, index);
    return w;
}

void ControlArrayBase::Unload(int index)
{
    // Only refused while element 0 exists; otherwise at() below throws NoSuchElement.
    if (index == 0 && isLoaded(0))
        throw ControlError(ControlError::DesignElement, QStringLiteral("Can't unload controls created at design time"));
    QWidget *w = at(index);
    // The entry is erased before deletion so the map never holds the dying widget.
    m_elements.erase(index);
    delete w;
}

void ControlArrayBase::UnloadAll()
{
    // loadedIndexes returns a separate list, so Unload erasing map entries does not disturb this
    // loop.
    for (int index : loadedIndexes()) {
        if (index != 0)
            Unload(index);
    }
}

void ControlArrayBase::prepareAll()
{
    for (int index : loadedIndexes())
        prepare(element(index), index);
}

int ControlArrayBase::indexOf(const QWidget *w)
{
    if (!w || !arrayOf(w))
        return -1;
    return w->property(IndexProperty).toInt();
}

ControlArrayBase *ControlArrayBase::arrayOf(const QWidget *w)
{
    if (!w)
        return nullptr;
    // value<void *>() yields nullptr when the property is absent.
    return static_cast<ControlArrayBase *>(w->property(ArrayProperty).value<void *>());
}

void ControlArrayBase::unloadControl(QWidget *w)
{
    ControlArrayBase *array = arrayOf(w);
    if (!array)
        throw ControlError(ControlError::NotAControl, QStringLiteral("Object doesn't support this property or method"));
    array->Unload(indexOf(w));
}

void copyControlProperties(const QWidget *from, QWidget *to)
{
    const QMetaObject *meta = from->metaObject();
    // Widgets of different classes fall back to QWidget's properties, so only properties both have
    // are copied.
    if (meta != to->metaObject())
        meta = &QWidget::staticMetaObject;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty prop = meta->property(i);
        if (!prop.isWritable() || !prop.isStored() || !prop.isDesignable())
            continue;
        if (skippedProperties().contains(prop.name()))
            continue;
        const QVariant value = prop.read(from);
        // Only differing values are written, so setters of unchanged properties are not called.
        if (value != prop.read(to))
            prop.write(to, value);
    }
}

}  // namespace tv
