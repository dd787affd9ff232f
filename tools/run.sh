#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window program. On a machine without a display
# (DISPLAY and WAYLAND_DISPLAY unset, or naming no display that answers), the window cannot open: the
# samples of examples/ are merged with jumelor-cli instead, both merges with their review lists, into a
# new folder under ${TMPDIR:-/tmp}, and the summaries and the files' places are printed.
# JUMELOR_CONSTRUIT=DOSSIER takes the programs already built in DOSSIER (build, say) as they are:
# nothing is installed or built.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${JUMELOR_CONSTRUIT:-}
if [ -z "$build" ]; then
  bash tools/deps.sh
  bash tools/build.sh
  build=build
fi

# Whether the display the environment names answers: asked of the X server when xdpyinfo is there,
# otherwise its socket (a local X display, a Wayland compositor) is looked for.
display_answers() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    local socket=$WAYLAND_DISPLAY
    [ "${socket#/}" != "$socket" ] || socket=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket
    [ -S "$socket" ] && return 0
  fi
  [ -n "${DISPLAY:-}" ] || return 1
  if command -v xdpyinfo >/dev/null 2>&1; then
    xdpyinfo >/dev/null 2>&1
    return
  fi
  if [[ $DISPLAY =~ ^(unix)?:([0-9]+)(\.[0-9]+)?$ ]]; then
    [ -S "/tmp/.X11-unix/X${BASH_REMATCH[2]}" ]
    return
  fi
  # A display on another machine: only the window itself can tell.
  return 0
}

if display_answers; then
  exec "$build/app/jumelor"
fi

echo "Aucun écran n'est disponible pour ouvrir la fenêtre : les fichiers d'exemple sont fusionnés en ligne de commande, avec jumelor-cli."
cli=$build/cli/jumelor-cli
out=$(mktemp -d "${TMPDIR:-/tmp}/jumelor-exemples.XXXXXX")
ex=examples
# Each merge prints its summary line (on the error output, as jumelor-cli prints it).
"$cli" eleves --ent "$ex/ENT-Identifiants-0123456.csv" --eleves "$ex/EXP_ELEVE.txt" --champs "$ex" \
  --sortie "$out/fusion_eleves_parents_pronote.csv" --rapport "$out/rapport_eleves.csv"
"$cli" profs --ent "$ex/ENT-Identifiants-0123456.csv" --profs "$ex/EXP_PROFESSEUR.txt" --champs "$ex" \
  --sortie "$out/fusion_profs_pronote.csv" --rapport "$out/rapport_profs.csv"
echo "Les fichiers fusionnés et les listes à vérifier sont dans $out :"
for f in fusion_eleves_parents_pronote.csv rapport_eleves.csv fusion_profs_pronote.csv rapport_profs.csv; do
  echo "  $out/$f"
done
