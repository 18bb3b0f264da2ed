// Allocations and lists: the host's memory that the caller releases with
// UF_free, and the object lists it creates and deletes.
#include "host_internal.h"

#include <utility>

namespace standin {

host::host(part model) : part_(std::move(model)), ui_(&script_) { update_watched(); }

host::~host()
{
    for (UF_list_p_t list : lists_) delete list;
    if (!spare_list_.empty()) delete spare_list_.value();
}

// A quiet release of a chunk's slot is still only counted; any other release
// goes the full way.
void host::free_memory_otherwise(void *data)
{
    if (quiet(operation::UF_free) && data && memory_.release_slot(data)) return count(operation::UF_free);
    free_memory_in_full(data);
}

void host::free_memory_in_full(void *data)
{
    begin(operation::UF_free);
    finish(0);
    if (!data) return;
    if (!memory_.release(data))
        misuse_.push_back("UF_free of a pointer that the host did not hand out or already released");
}

int host::create_list(UF_list_p_t *list)
{
    injected fault = begin(operation::UF_MODL_create_list);
    if (fault.returns_at_once()) return finish(fault.code);
    if (!api_open()) return finish(not_initialized);
    if (!list) return finish(invalid_argument);
    if (spare_list_.empty()) {
        *list = new UF_list_s;
        lists_.insert(*list);
    } else {
        *list = spare_list_.value();
        lists_.insert(std::move(spare_list_));
    }
    return finish(fault.code);
}

int host::put_list_item(UF_list_p_t list, tag_t object)
{
    if (int fault = begin(operation::UF_MODL_put_list_item, object).code) return finish(fault);
    if (!api_open()) return finish(not_initialized);
    if (!lists_.count(list)) return finish(invalid_list);
    if (!part_.find(object)) return finish(unknown_object);
    list->items.push_back(object);
    return finish(0);
}

int host::delete_list(UF_list_p_t *list)
{
    injected fault = begin(operation::UF_MODL_delete_list);
    if (fault.returns_at_once()) return finish(fault.code);
    if (!api_open()) return finish(not_initialized);
    if (!list) return finish(invalid_argument);
    if (!*list) return finish(0);
    auto entry = lists_.extract(*list);
    if (entry.empty()) {
        misuse_.push_back("UF_MODL_delete_list of a list that the host did not hand out or already released");
        return finish(invalid_list);
    }
    if (spare_list_.empty()) {
        entry.value()->items.clear();  // its room stays, for the next list's items
        spare_list_ = std::move(entry);
    } else {
        delete entry.value();
    }
    *list = nullptr;
    return finish(fault.code);
}

}  // namespace standin
