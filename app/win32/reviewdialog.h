// The dialog "Lignes à vérifier" of the Windows window: the review list's lines in a list view, a box
// "Accepter" on each proposal, the person's boxes passed on to TReviewChoices, which says yes or no.
#pragma once

#include <windows.h>

namespace jumelor {

class TReviewChoices;

// Runs the dialog modally over `owner` (none: on its own). True for "Enregistrer", false for "Annuler",
// Escape or the dialog closed.
bool RunReviewDialog(HWND owner, TReviewChoices& choices);

}  // namespace jumelor
