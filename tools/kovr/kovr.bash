# SPDX-License-Identifier: BSD-2-Clause
# Bash completion for kovr. Commands and options are read from kovr's own
# help, so they are always those of the kovr being completed.

# The words of "kovr ... --help" under one heading ("Commands:" or
# "Options:"): the first word of each entry there.
_kovr_help_words()
{
    local heading=$1
    shift
    "$@" --help 2>/dev/null | awk -v heading="$heading" '
        /^[A-Za-z].*:$/ { inside = ($0 == heading); next }
        inside && /^  [^ ]/ {
            n = split($1, names, ",")
            for (i = 1; i <= n; i++) print names[i]
        }'
}

_kovr()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local kovr=${COMP_WORDS[0]}
    COMPREPLY=()
    case $prev in
        --virtual | --in | --out)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --index | --serial | --pin-fd | --virtual-latency | --level | --size | --offset | \
        --length | --read | --write | --slot | --text | --hex | --name | --guid | --iv | \
        --attr1 | --attr2 | --retries1 | --retries2 | --dir)
            return ;;
        --mode)
            COMPREPLY=($(compgen -W "ecb cbc cfb" -- "$cur"))
            return ;;
        --padding)
            COMPREPLY=($(compgen -W "count space zero" -- "$cur"))
            return ;;
    esac
    # The command words typed so far, global options and their values aside.
    local -a path=()
    local i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --virtual | --index | --serial | --pin-fd | --virtual-latency) ((i++)) ;;
            -*) ;;
            *) path+=("$word") ;;
        esac
    done
    # Only words that name commands go into the path: stop at an argument.
    local -a commands=()
    for word in "${path[@]}"; do
        if _kovr_help_words "Commands:" "$kovr" "${commands[@]}" | grep -qx -- "$word"; then
            commands+=("$word")
        else
            break
        fi
    done
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_kovr_help_words "Options:" "$kovr" "${commands[@]}")" -- "$cur"))
        return
    fi
    local subcommands
    subcommands=$(_kovr_help_words "Commands:" "$kovr" "${commands[@]}")
    if [[ -n $subcommands && ${#commands[@]} -eq ${#path[@]} ]]; then
        COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}

complete -F _kovr kovr
