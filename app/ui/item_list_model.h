#pragma once
// What the track, clip and chapter lists share: one role (257) named after the item, item
// objects owned by the list, and model resets that always pair up.
//
// Items have no Qt parent and are marked as owned by C++, so the JavaScript collector never
// deletes one. A rebuild retires the replaced items: their connections to the project go at
// once, the objects themselves with deleteLater(), so that a delegate Qt Quick releases after
// the reset never reads freed memory. The list's destructor deletes its items directly.
//
// A reset is opened at most once (a second begin while one is open does nothing) and a close
// without an open reset runs a whole begin, rebuild, end: a list made inside a reload frame
// receives only the frame's end.
//
// Threads: GUI thread only.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QQmlEngine>

#include <vector>

namespace morvish::tarnu {

class ItemListModel : public QAbstractListModel {
 public:
  static constexpr int kItemRole = Qt::UserRole + 1;

  ItemListModel(const char* roleName, QObject* parent) : QAbstractListModel(parent), role_name_(roleName) {}

  QHash<int, QByteArray> roleNames() const override { return {{kItemRole, role_name_}}; }

 protected:
  // Begins a model reset unless one is open.
  void openReset() {
    if (reset_open_) return;
    beginResetModel();
    reset_open_ = true;
  }
  // Ends the open reset (beginning one first when none is open) around `rebuild`.
  template <class Rebuild>
  void closeReset(Rebuild rebuild) {
    if (!reset_open_) beginResetModel();
    reset_open_ = false;
    rebuild();
    endResetModel();
  }
  bool resetOpen() const { return reset_open_; }

  template <class Item>
  static Item* adopt(Item* item) {
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
  }
  // Disconnects each item from `project` (may be null) and deletes it later; empties the list.
  template <class Item>
  static void retire(std::vector<Item*>& items, const QObject* project) {
    for (Item* item : items) {
      if (project != nullptr) QObject::disconnect(project, nullptr, item, nullptr);
      item->deleteLater();
    }
    items.clear();
  }
  template <class Item>
  static void destroy(std::vector<Item*>& items) {
    for (Item* item : items) delete item;
    items.clear();
  }

 private:
  const QByteArray role_name_;
  bool reset_open_ = false;
};

}  // namespace morvish::tarnu
