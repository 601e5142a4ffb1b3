// MenuStorageKey: the cases' names.
#include "MenuStorageKey.h"

// Maps a storage key to printable text through a switch with one case per enumerator and no
// default, returning string literals, so the pointer stays valid for the whole run and the caller
// frees nothing; an enumerator added without a case here would come out as the fallback text.
const char* menuStorageKeyName(MenuStorageKey key)
{
    switch (key) {
    case MenuStorageKey::mID: return "mID";
    case MenuStorageKey::enviroment: return "enviroment";
    case MenuStorageKey::isDisabled: return "isDisabled";
    case MenuStorageKey::isHidden: return "isHidden";
    case MenuStorageKey::onOpen: return "onOpen";
    case MenuStorageKey::onClose: return "onClose";
    case MenuStorageKey::onEvent: return "onEvent";
    case MenuStorageKey::isSelected: return "isSelected";
    case MenuStorageKey::showStateColumn: return "showStateColumn";
    case MenuStorageKey::highlightable: return "highlightable";
    case MenuStorageKey::isAlternate: return "isAlternate";
    case MenuStorageKey::modifierFlags: return "modifierFlags";
    case MenuStorageKey::keyEquivalent: return "keyEquivalent";
    case MenuStorageKey::showKeyEquivalentColumn: return "showKeyEquivalentColumn";
    case MenuStorageKey::title: return "title";
    case MenuStorageKey::indent: return "indent";
    case MenuStorageKey::size: return "size";
    case MenuStorageKey::lazyLoad: return "lazyLoad";
    case MenuStorageKey::owner: return "owner";
    case MenuStorageKey::refCount: return "refCount";
    case MenuStorageKey::selector: return "selector";
    case MenuStorageKey::selectorTarget: return "selectorTarget";
    }
    // Reached by a value outside the listed cases, such as an integer cast to the enum; the caller
    // still gets a printable string, not null.
    return "?";
}
