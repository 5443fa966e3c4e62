// A setting kept in local storage: read once at start (unknown values give the default), written by its setter.
import { createSignal, type Accessor } from "solid-js";
import { readSetting, writeSetting } from "./settingStorage";

/** The stored value when it is one of `values`, else the default. */
export function readChoice<T extends string>(key: string, values: readonly T[], fallback: T): T {
  const stored = readSetting(key);
  return values.includes(stored as T) ? (stored as T) : fallback;
}

export function storedChoice<T extends string>(key: string, values: readonly T[], fallback: T): [Accessor<T>, (value: T) => void] {
  const [value, setValue] = createSignal<T>(readChoice(key, values, fallback));
  return [
    value,
    (next: T) => {
      setValue(() => next);
      writeSetting(key, next);
    },
  ];
}
