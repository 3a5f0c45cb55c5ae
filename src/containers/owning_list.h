// The one container of vtq: a singly linked list headed by a base node, with insertion at the
// front, access by position and optional ownership of its items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <string_view>

namespace vtq {

// Reports an allocation failure of a list: writes `message` and ends the process. Tests install
// a handler that records the message and returns instead.
using ListFailureHandler = void (*)(std::string_view message);

// Installs the handler used by every list; returns the previous one.
ListFailureHandler setListFailureHandler(ListFailureHandler handler);

// Calls the installed handler (the default writes to standard output and exits with status 1).
void reportListFailure(std::string_view message);

inline constexpr std::string_view kErrorConstructingBase = "\nError Constructing Base\n";
inline constexpr std::string_view kErrorCreatingNode =
    "\nError creating newNode Data -- Free more memory\n";

// One node: an item, a caller-supplied key, and the link to the following node.
template <typename T>
struct ListNode {
  T* data = nullptr;
  std::int16_t key = -1;
  ListNode* next = nullptr;
};

// A singly linked list whose items are heap objects handed over at insertion. Position 0 is the
// node right after the base node. When it owns its items, removing a node also deletes its item.
// A walk over the items goes by iterator (`for (T& item : list)`), one step per node; `at` walks
// from the front on every call, so a loop over positions would take quadratic time.
template <typename T>
class OwningList {
 public:
  // Visits the items front to back. Valid until the list changes.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    Iterator() = default;
    T& operator*() const { return *node_->data; }
    T* operator->() const { return node_->data; }
    Iterator& operator++() {
      node_ = node_->next;
      ++*steps_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return node_ == other.node_; }

   private:
    friend class OwningList;
    Iterator(ListNode<T>* node, std::size_t* steps) : node_(node), steps_(steps) {}
    ListNode<T>* node_ = nullptr;
    std::size_t* steps_ = nullptr;
  };

  explicit OwningList(bool ownsItems) { construct(ownsItems); }
  ~OwningList() { destroy(); }
  OwningList(const OwningList&) = delete;
  OwningList& operator=(const OwningList&) = delete;

  // Allocates the base node and records ownership. False (after the failure report) when the
  // base node cannot be allocated; the list then holds nothing and every call is harmless.
  bool construct(bool ownsItems) {
    ownsItems_ = ownsItems;
    base_ = new (std::nothrow) ListNode<T>;
    if (base_ == nullptr) {
      reportListFailure(kErrorConstructingBase);
      return false;
    }
    return true;
  }

  // Clears the list and frees the base node. Safe to call twice.
  void destroy() {
    clear();
    delete base_;
    base_ = nullptr;
  }

  // Frees every node (and, when the list owns them, every item) from the front to the end.
  void clear() {
    if (base_ == nullptr) {
      return;
    }
    ListNode<T>* node = base_->next;
    while (node != nullptr) {
      ListNode<T>* following = node->next;
      freeNode(node);
      node = following;
    }
    base_->next = nullptr;
  }

  // Links `data` in front of the first node. False (after the failure report) when the node
  // cannot be allocated; an owning list then deletes `data`, so nothing leaks.
  bool insertFront(T* data, std::int16_t key) {
    auto* node = base_ == nullptr ? nullptr : new (std::nothrow) ListNode<T>;
    if (node == nullptr) {
      reportListFailure(kErrorCreatingNode);
      if (ownsItems_) {
        delete data;
      }
      return false;
    }
    node->data = data;
    node->key = key;
    node->next = base_->next;
    base_->next = node;
    return true;
  }

  // The first item onwards, and the end past the last.
  Iterator begin() const { return Iterator(first(), &steps_); }
  Iterator end() const { return Iterator(nullptr, &steps_); }

  // The item at `position`, counting from 0, or null past the last node.
  T* at(std::size_t position) const {
    for (ListNode<T>* node = first(); node != nullptr; node = node->next, ++steps_) {
      if (position-- == 0) {
        return node->data;
      }
    }
    return nullptr;
  }

  // The item of the first node, from the front, whose key is `key`, or null.
  T* findByKey(std::int16_t key) const {
    for (ListNode<T>* node = first(); node != nullptr; node = node->next, ++steps_) {
      if (node->key == key) {
        return node->data;
      }
    }
    return nullptr;
  }

  // Unlinks and frees the first node whose key is `key`; nothing happens when none has it.
  void removeByKey(std::int16_t key) {
    for (ListNode<T>* previous = base_; previous != nullptr && previous->next != nullptr;
         previous = previous->next) {
      if (previous->next->key == key) {
        ListNode<T>* node = previous->next;
        previous->next = node->next;
        freeNode(node);
        return;
      }
    }
  }

  // True when the list holds no node.
  bool empty() const { return first() == nullptr; }

  // True when removing a node also deletes its item.
  bool ownsItems() const { return ownsItems_; }

  // How many times a read of the list (`at`, `findByKey`, an iterator) has stepped from a node to
  // the next since the list was made: what lets a test tell a linear walk from a quadratic one.
  std::size_t steps() const { return steps_; }

 private:
  ListNode<T>* first() const { return base_ == nullptr ? nullptr : base_->next; }

  void freeNode(ListNode<T>* node) {
    if (ownsItems_) {
      delete node->data;
    }
    delete node;
  }

  ListNode<T>* base_ = nullptr;
  bool ownsItems_ = true;
  mutable std::size_t steps_ = 0;
};

}  // namespace vtq
