# bash completion for stovrane: commands, each command's options, the values
# --level, --codec and --mode take, and file or folder names where they belong.
_stovrane() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local common="-q --quiet -v --verbose -y --yes --json --threads -h --help"
  local command="" word
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    case $word in
      backup|list|restore|compare|test) command=$word; break ;;
    esac
  done
  if [ -z "$command" ]; then
    COMPREPLY=($(compgen -W "backup list restore compare test --help --version" -- "$cur"))
    return
  fi
  case $prev in
    -o|--output|--from|--exclude-from) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --to) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --level) COMPREPLY=($(compgen -W "fastest none default max" -- "$cur")); return ;;
    --codec) COMPREPLY=($(compgen -W "libdeflate zlib" -- "$cur")); return ;;
    --mode) COMPREPLY=($(compgen -W "all no-overwrite newer existing existing-newer" -- "$cur")); return ;;
    --title|--volume-size|--exclude|--strip|--threads) return ;;
  esac
  local options
  case $command in
    backup) options="-o --output -r --recursive --from --title --incremental --level --codec --file-ids --no-catalogue
                     --volume-size --floppy --keep-archive-mark --skip-hidden --exclude --exclude-from --exclude-caches
                     --one-file-system" ;;
    restore) options="--to --in-place --flat --full-path --strip --mode --dry-run" ;;
    list) options="-l --long" ;;
    compare|test) options="" ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options $common" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -o filenames -F _stovrane stovrane
