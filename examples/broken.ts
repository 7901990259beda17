let total: number = 1 +;
