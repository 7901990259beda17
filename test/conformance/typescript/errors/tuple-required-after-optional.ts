// @fail a required tuple element after an optional one
type T = [a?: string, b: number];
