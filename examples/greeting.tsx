interface GreetingProps {
  name: string;
}

export function Greeting({ name }: GreetingProps) {
  const text: string = `Hello, ${name}!`;
  return <h1 className="greeting">{text}</h1>;
}
