# Sourced by the performance scripts. Prints the folder of the seeded data set of $1 students (more
# arguments go to the generator, and name the set), generating it into $data with $gen on first use.
dataset() {
  local n=$1
  shift
  local name=$n-$seed
  for a in "$@"; do name+=-${a#--}; done
  local dir=$data/$name
  if [ ! -f "$dir/done" ]; then
    echo "Génération de $n élèves ($name)..." >&2
    mkdir -p "$dir"
    "$gen" --eleves "$n" --graine "$seed" "$@" --dossier "$dir" >&2
    touch "$dir/done"
    # Freshly written inputs would otherwise be flushed to disk during the timed runs.
    sync
  fi
  echo "$dir"
}
