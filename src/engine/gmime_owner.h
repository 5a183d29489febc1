#pragma once

#include <gmime/gmime.h>

#include <memory>

namespace talvo::mail {

// Owner of a GMime object: released when its owner leaves scope, whatever
// path the code takes.
struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using Owned = std::unique_ptr<T, ObjectUnref>;

}  // namespace talvo::mail
