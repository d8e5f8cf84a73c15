// Indexed sets of controls.
//
// A paged window designs one element of each set (element 0) and creates
// the further elements while it runs. A created element copies the
// properties of element 0 (position, size, colours, font, texts ...), has
// the same name, starts hidden and is told apart by its Index. Unloading
// destroys a created element; element 0 belongs to the window's design
// and cannot be unloaded.
//
//     ControlArray<QLineEdit> NameText{"NameText", ui.nameText0};
//     NameText.setSetup([this](QLineEdit *e, int n) { connect(...n...); });
//     QLineEdit *third = NameText.Load(3);
//     NameText(3)->setText(...);
//     NameText.Unload(3);
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <stdexcept>

namespace tv {

// A failure of a control operation, numbered like the forms runtime's
// own errors so that the callers can tell them apart.
class ControlError : public std::runtime_error
{
public:
    enum Code {
        NoSuchElement = 340,      // the element is not loaded
        AlreadyLoaded = 360,      // Load of an element that exists
        DesignElement = 362,      // Unload of the designed element
        NotAControl = 438,        // the object is no element of a set
        DuplicateKey = 457,       // a key already used in a list
    };
    ControlError(Code code, const QString &description);
    Code code() const { return m_code; }
    const QString &description() const { return m_description; }

private:
    Code m_code;
    QString m_description;
};

class ControlArrayBase
{
public:
    virtual ~ControlArrayBase();
    ControlArrayBase(const ControlArrayBase &) = delete;
    ControlArrayBase &operator=(const ControlArrayBase &) = delete;

    const QString &name() const { return m_name; }

    bool isLoaded(int index) const;
    // The element, or nullptr when it is not loaded.
    QWidget *element(int index) const;
    // The element; throws NoSuchElement when it is not loaded.
    QWidget *at(int index) const;
    // Indexes of the loaded elements, ascending.
    QList<int> loadedIndexes() const;
    int count() const;

    // Creates element index (index > 0) as a hidden copy of element 0.
    QWidget *loadElement(int index);
    // Destroys a created element. Throws DesignElement for element 0 and
    // NoSuchElement for an element that is not loaded.
    void Unload(int index);
    // Destroys every created element; element 0 stays.
    void UnloadAll();

    // Index of w in its set, or -1 when w belongs to no set.
    static int indexOf(const QWidget *w);
    // The set w belongs to, or nullptr.
    static ControlArrayBase *arrayOf(const QWidget *w);
    // Unloads w through its set; throws NotAControl when w belongs to none.
    static void unloadControl(QWidget *w);

protected:
    ControlArrayBase(const QString &name, QWidget *element0);
    virtual QWidget *create(QWidget *parent) const = 0;
    virtual void prepare(QWidget *w, int index) = 0;
    // Runs prepare on every loaded element (used when the setup changes).
    void prepareAll();

private:
    void adopt(QWidget *w, int index);

    QString m_name;
    std::map<int, QPointer<QWidget>> m_elements;
};

// Copies the designable properties of from to to (position, size, texts,
// colours, font ...), leaving out the name and the visibility.
void copyControlProperties(const QWidget *from, QWidget *to);

template <class T>
class ControlArray : public ControlArrayBase
{
public:
    using Setup = std::function<void(T *, int)>;

    ControlArray(const QString &name, T *element0) : ControlArrayBase(name, element0) {}

    // Element index; throws NoSuchElement when it is not loaded.
    T *operator()(int index) const { return static_cast<T *>(at(index)); }
    T *operator[](int index) const { return static_cast<T *>(at(index)); }
    // Element index, or nullptr.
    T *get(int index) const { return static_cast<T *>(element(index)); }
    T *Load(int index) { return static_cast<T *>(loadElement(index)); }

    // Runs setup on every loaded element now and on every element loaded
    // later (after its properties are copied), typically to connect the
    // element's signals to a handler that receives the index.
    void setSetup(Setup setup)
    {
        m_setup = std::move(setup);
        prepareAll();
    }

protected:
    QWidget *create(QWidget *parent) const override { return new T(parent); }
    void prepare(QWidget *w, int index) override
    {
        if (m_setup)
            m_setup(static_cast<T *>(w), index);
    }

private:
    Setup m_setup;
};

}  // namespace tv
