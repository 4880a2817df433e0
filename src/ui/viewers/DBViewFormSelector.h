#pragma once
// The registry of a field editor's pages: builds one tab per viewer, knows
// which viewer a page holds, and picks the page a value opens on. Three
// selectors exist, one per editor: the text page alone, the binary hex page
// alone, and the seven pages of blob and memo fields.

#include "ui/viewers/DBViewForm.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTabWidget>
#include <functional>

class TDBViewFormSelector {
public:
  virtual ~TDBViewFormSelector() = default;

  // The page used when the content says nothing.
  virtual int DefaultFormIndex() const = 0;
  // Builds the pages and makes the first one active.
  virtual void RegisterForms() = 0;
  // Makes the page that fits the link's current value active (emitting no
  // page change).
  virtual void SelectFormByContent() {}
  // Before the active page changes away from leaving: its edits go into the
  // field.
  virtual void PageChanging(TDBViewForm *leaving);

  QTabWidget *PageControl() const { return FPageControl; }
  void SetPageControl(QTabWidget *pageControl) { FPageControl = pageControl; }
  TFieldDataLink *DataLink() const { return FDataLink; }
  void SetDataLink(TFieldDataLink *link) { FDataLink = link; }
  // The tab images, by image index.
  void SetImages(const QList<QIcon> &images) { FImages = images; }

  // The viewer of each page in page order; null for a viewer that failed to
  // build (its page is hidden).
  int Count() const { return int(FForms.size()); }
  TDBViewForm *Form(int index) const { return FForms.value(index).Form; }
  QString FormCaption(int index) const { return FForms.value(index).Caption; }
  TDBViewForm *ActiveViewForm() const;

  template <typename T> int IndexOfFormClass() const {
    for (int i = 0; i < Count(); ++i)
      if (qobject_cast<T *>(Form(i)))
        return i;
    return -1;
  }
  template <typename T> T *FormOfClass() const {
    return qobject_cast<T *>(Form(IndexOfFormClass<T>()));
  }

protected:
  using TCreateForm = std::function<TDBViewForm *(QWidget *parent)>;
  // A new page holding the viewer that create makes; a viewer that fails to
  // build leaves a hidden page, so page positions keep matching.
  void AddViewForm(int imageIndex, const TCreateForm &create);
  template <typename T> void AddViewForm(int imageIndex) {
    AddViewForm(imageIndex, [](QWidget *parent) { return new T(parent); });
  }
  void SetActivePage(int index);

private:
  struct TEntry {
    QString Caption;
    QPointer<TDBViewForm> Form;
  };

  QPointer<QTabWidget> FPageControl;
  QPointer<TFieldDataLink> FDataLink;
  QList<QIcon> FImages;
  QList<TEntry> FForms;
};

// The text page alone, for string fields.
class TStringDBViewFormSelector : public TDBViewFormSelector {
public:
  int DefaultFormIndex() const override { return 0; }
  void RegisterForms() override;
};

// The hex page alone, for byte fields.
class TBinaryDBViewFormSelector : public TDBViewFormSelector {
public:
  int DefaultFormIndex() const override { return 0; }
  void RegisterForms() override;
};

// Text, Rich, Xml, Html, JSON, Image and Hex, for blob and memo fields; the
// value's type and content choose the start page.
class TBlobDBViewFormSelector : public TDBViewFormSelector {
public:
  int DefaultFormIndex() const override;
  void RegisterForms() override;
  void SelectFormByContent() override;
  // The page left also lets go of its copy of the value.
  void PageChanging(TDBViewForm *leaving) override;
};
