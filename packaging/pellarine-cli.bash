# Bash completion of pellarine-cli: its options, the delete option indices, folders after --to,
# and files elsewhere.
_pellarine_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  case $prev in
    --option)
      # The indices of the 28 delete options; `pellarine-cli --list-options` prints their texts.
      mapfile -t COMPREPLY < <(compgen -W "$(seq 0 27)" -- "$cur")
      return
      ;;
    --to)
      compopt -o filenames 2>/dev/null || true
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    --x | --y | --n | --char | --ext)
      # Free values: numbers, a delimiter, an extension.
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    local options="--option --x --y --n --char --to --in-place --ext --list-options --help --version"
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  # FILE arguments: files and folders (a folder adds the files of its tree).
  compopt -o filenames 2>/dev/null || true
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _pellarine_cli pellarine-cli
